#include <gtest/gtest.h>

#include "source_states_support.h"
#include "tests/support/sane_test_scanner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// The SANE source on SANE's test scanner answers the same table as the
// scripted source: the states belong to the source core, not to a device.
TEST(SourceStates, SaneSourceAnswersTheSharedTable) {
    kv::test::TempDir store("kvstates");
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", store.path());
    kv::test::configure_sane_test_scanner({"test-picture \"Color pattern\"", "resolution 50"});
    twain_states::RunStateTable(twain_states::LoadSource("kvds_sane.so"));
}

} // namespace
