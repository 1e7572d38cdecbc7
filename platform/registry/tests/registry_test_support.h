// A private folder for one test's hives, with KV_REGISTRY_DIR pointing at it.
#pragma once

#include <string>

namespace kv::registry::test {

class TempHives {
public:
    TempHives();
    ~TempHives();
    TempHives(const TempHives&) = delete;
    TempHives& operator=(const TempHives&) = delete;

    const std::string& dir() const { return dir_; }
    std::string user_file() const { return dir_ + "/user.reg"; }
    std::string machine_file() const { return dir_ + "/machine.reg"; }

private:
    std::string dir_;
};

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

} // namespace kv::registry::test
