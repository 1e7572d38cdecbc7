#include <gtest/gtest.h>

#include <cstdlib>

#include "source_states_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

// The scripted source with one page answers the shared triplet table.
TEST(SourceStates, ScriptedSourceAnswersTheSharedTable) {
    kv::test::TempDir dir("kvstates");
    kv::test::write_text(dir.file("page.pgm"), "P5\n4 2\n255\n01234567");
    kv::test::write_text(dir.file("script"), "page " + dir.file("page.pgm") + "\n");
    ::setenv("KV_REGISTRY_DIR", dir.path().c_str(), 1);
    ::setenv("KV_TWAIN_SCRIPT", dir.file("script").c_str(), 1);
    twain_states::RunStateTable(twain_states::LoadSource("kvds_scripted.so"));
    ::unsetenv("KV_TWAIN_SCRIPT");
    ::unsetenv("KV_REGISTRY_DIR");
}

} // namespace
