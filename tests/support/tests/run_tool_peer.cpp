// The tool runner's defaults as a peer sees them: ImageMagick reports the
// thread count it takes, and its OpenMP runtime the limit it was given; a
// tool's large blocks come from its heap, not from mappings made afresh.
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

// Keeping freed heap must not send every block over 128 KiB to a mapping of
// its own, which made ImageMagick nine times slower on many small pictures:
// a tool's 1 MiB block lies in its heap.
TEST(RunToolPeers, LargeBlocksComeFromTheHeap) {
    REQUIRE_TOOLS("python3");
    static const char* script = R"(import ctypes
libc = ctypes.CDLL(None)
libc.malloc.restype = ctypes.c_void_p
block = libc.malloc(1 << 20)
for line in open('/proc/self/maps'):
    lo, hi = (int(v, 16) for v in line.split()[0].split('-'))
    if lo <= block < hi:
        print('heap' if line.rstrip().endswith('[heap]') else 'mapping')
)";
    const kv::test::ToolResult r = kv::test::run_tool({"python3", "-c", script});
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_EQ(r.out, "heap\n");
}

} // namespace
