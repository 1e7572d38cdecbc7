/*
 * Changes environment variables after recording their earlier values, and puts those back on
 * destruction.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace kv::test {

ScopedEnv::~ScopedEnv() {
    // Newest first, so a variable changed twice ends at its oldest value: after A, B, C it goes
    // back to B, then to A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void ScopedEnv::keep(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    keep(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
    keep(name);
    ::unsetenv(name.c_str());
}

} // namespace kv::test
