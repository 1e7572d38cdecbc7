/*
 * Gives the scripted source a folder with a one-page script and runs the shared state table on it.
 */
#include <gtest/gtest.h>

#include "source_states_support.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// The scripted source with one page answers the shared triplet table.
TEST(SourceStates, ScriptedSourceAnswersTheSharedTable) {
    kv::test::TempDir dir("kvstates");
    // A 4 by 2 binary PGM: the eight digits are its 4 * 2 gray bytes.
    kv::test::write_text(dir.file("page.pgm"), "P5\n4 2\n255\n01234567");
    kv::test::write_text(dir.file("script"), "page " + dir.file("page.pgm") + "\n");
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    env.set("KV_TWAIN_SCRIPT", dir.file("script"));
    twain_states::RunStateTable(twain_states::LoadSource("kvds_scripted.so"));
}

} // namespace
