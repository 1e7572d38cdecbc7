#include "platform/registry/tests/registry_test_support.h"

#include <filesystem>

namespace kv::registry::test {

TempHives::TempHives() {
    env_.set("KV_REGISTRY_DIR", dir_.path());
}

TempHives::~TempHives() {
    // A test may have made the folder read-only; the folder must still go.
    std::error_code ec;
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all, ec);
}

} // namespace kv::registry::test
