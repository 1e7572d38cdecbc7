// The tool runner's one thread as a peer sees it: ImageMagick reports the
// thread count it takes, and its OpenMP runtime the limit it was given.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(RunToolPeers, ImageMagickRunsOneThread) {
    REQUIRE_TOOLS("convert");
    // Ours says nothing: the peer would take a thread per processor.
    kv::test::ScopedEnv ours;
    for (const char* name : {"OMP_THREAD_LIMIT", "MAGICK_THREAD_LIMIT"}) {
        ours.unset(name);
    }
    kv::test::ToolOptions o;
    o.env = {{"OMP_DISPLAY_ENV", "true"}};
    const kv::test::ToolResult r = kv::test::run_tool({"convert", "-list", "resource"}, o);
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Thread: 1\\s"))) << r.out;
    EXPECT_NE(r.err.find("OMP_THREAD_LIMIT = '1'"), std::string::npos) << r.err;
}

} // namespace
