/*
 * Runs small commands through run_tool and checks what comes back: both streams, the exit code, a
 * time-out and a program that cannot be found. For the environment, the child prints the variables
 * it sees, which tells defaults, added, removed and replaced values apart. ScopedEnv changes our
 * own environment around those runs. The last test covers the scratch folder's mode and its
 * removal.
 */
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

using kv::test::run_tool;
using kv::test::ToolOptions;

TEST(RunTool, CapturesBothStreamsAndExitCode) {
    auto r = run_tool({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(RunTool, ArgumentsAreNotInterpretedByAShell) {
    // printf repeats its format for each argument, so a bar marks where each one ends. A shell
    // would have split "a b", run id and started a new command at the semicolon.
    auto r = run_tool({"printf", "%s|", "a b", "$(id)", ";ls"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.out, "a b|$(id)|;ls|");
}

TEST(RunTool, FeedsLargeStdinWithoutDeadlock) {
    ToolOptions o;
    // 4 MiB is far more than a pipe holds. cat writes while it reads, so a runner that sent all
    // its input before reading any output would block for good.
    o.stdin_data.assign(4 << 20, 'x');
    auto r = run_tool({"cat"}, o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.out.size(), o.stdin_data.size());
}

TEST(RunTool, KillsAtTimeoutAndReportsMissingPrograms) {
    ToolOptions o;
    o.timeout = std::chrono::milliseconds(200);
    auto r = run_tool({"sleep", "30"}, o);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(run_tool({"kv-no-such-program-here"}).started);
    EXPECT_FALSE(kv::test::have_tool("kv-no-such-program-here"));
    EXPECT_TRUE(kv::test::have_tool("sh"));
}

TEST(RunTool, EnvironmentIsAddedAndRemoved) {
    ToolOptions o;
    o.env = {{"KV_SUPPORT_A", "1"}};
    o.unset_env = {"HOME"};
    auto r = run_tool({"sh", "-c", "echo ${KV_SUPPORT_A}-${HOME:-none}"}, o);
    EXPECT_EQ(r.out, "1-none\n");
}

TEST(RunTool, EnvironmentCanBeReplacedWhole) {
    kv::test::ScopedEnv ours;
    ours.set("KV_SUPPORT_B", "ours");
    ToolOptions o;
    o.env = {{"KV_SUPPORT_A", "1"}, {"KV_SUPPORT_C", "a=b"}};
    o.replace_env = true;
    // The absolute path needs no lookup, as the new environment has no PATH. Comparing the whole
    // output shows that neither KV_SUPPORT_B nor a default slipped in.
    auto r = run_tool({"/usr/bin/env"}, o);
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_EQ(r.out, "KV_SUPPORT_A=1\nKV_SUPPORT_C=a=b\n");
}

// Tools run with one thread and glibc keeping its freed heap, whatever our
// environment says, unless the caller sets or removes a value itself or
// turns the defaults off; a replaced environment is the caller's alone.
TEST(RunTool, ToolsGetOneThreadUnlessTheCallerSaysOtherwise) {
    kv::test::ScopedEnv ours;
    ours.set("OMP_THREAD_LIMIT", "8");
    for (const char* name : {"MAGICK_THREAD_LIMIT", "VIPS_CONCURRENCY", "GLIBC_TUNABLES"})
        ours.unset(name);
    // The dash without a colon prints "none" only for an unset variable; one set to an empty
    // string would print nothing.
    const std::vector<std::string> show = {
        "sh", "-c",
        "echo ${OMP_THREAD_LIMIT-none} ${MAGICK_THREAD_LIMIT-none} ${VIPS_CONCURRENCY-none} "
        "${GLIBC_TUNABLES-none}"};
    EXPECT_EQ(run_tool(show).out,
              "1 1 1 glibc.malloc.trim_threshold=33554432:glibc.malloc.mmap_threshold=33554432\n");
    ToolOptions o;
    // The caller's 4 wins over the default of 1, and removing GLIBC_TUNABLES cancels that default
    // alone.
    o.env = {{"OMP_THREAD_LIMIT", "4"}};
    o.unset_env = {"GLIBC_TUNABLES"};
    EXPECT_EQ(run_tool(show, o).out, "4 1 1 none\n");
    o = {};
    o.env = {{"PATH", "/usr/bin:/bin"}};
    o.replace_env = true;
    EXPECT_EQ(run_tool(show, o).out, "none none none none\n");
    // A program timed as users run it keeps our environment as it stands.
    o = {};
    o.tool_defaults = false;
    EXPECT_EQ(run_tool(show, o).out, "8 none none none\n");
}

TEST(TempDir, IsPrivateAndRemovedWithItsFiles) {
    // Declared outside the block, so that the path can still be looked up once the folder's
    // destructor has run.
    std::string path;
    {
        kv::test::TempDir dir;
        path = dir.path();
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::filesystem::create_directories(dir.file("a/b"));
        kv::test::write_text(dir.file("a/b/c.txt"), "hello");
        EXPECT_EQ(kv::test::read_text(dir.file("a/b/c.txt")), "hello");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
