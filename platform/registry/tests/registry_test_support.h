// A private folder for one test's hives, with KV_REGISTRY_DIR pointing at it.
#pragma once

#include <string>

#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::registry::test {

class TempHives {
public:
    TempHives();
    ~TempHives();
    TempHives(const TempHives&) = delete;
    TempHives& operator=(const TempHives&) = delete;

    const std::string& dir() const { return dir_.path(); }
    std::string user_file() const { return dir_.file("user.reg"); }
    std::string machine_file() const { return dir_.file("machine.reg"); }

private:
    kv::test::TempDir dir_{"kv-registry"};
    kv::test::ScopedEnv env_;
};

using kv::test::read_text;
using kv::test::write_text;

} // namespace kv::registry::test
