#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// Environment variables changed for one test: every variable set or unset
// through it gets its earlier value (or absence) back when it goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
    // Restores the variable at the end without changing it now: for one the
    // test itself changes later.
    void keep(const std::string& name);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace kv::test
