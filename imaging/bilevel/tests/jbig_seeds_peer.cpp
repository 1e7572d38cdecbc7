// The fuzz seeds of the JBIG readers, made again with jbigkit's encoders at
// test time: each one must read to its last line without a failure, so the
// kept corpus starts the fuzzer on real streams of every marker kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/bilevel/tests/jbig_support.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace jbig_test;

TEST(JbigSeedsPeer, JbigkitSeedsReadCleanly) {
    if (!kv::test::have_tool("pbmtojbg85") || !kv::test::have_tool("pbmtojbg") ||
        !kv::test::have_tool("python3"))
        GTEST_SKIP() << "jbigkit-bin or python3 not installed";
    kv::test::TempDir dir;
    auto run = kv::test::run_tool(
        {std::string(KV_SOURCE_DIR) + "/imaging/bilevel/fuzz/make_jbig_seeds.sh", dir.path()});
    ASSERT_TRUE(run.ok()) << run.err;
    int count = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
        kv::test::StatusRecorder status;
        Bytes s = kv::test::read_bytes(f.path().string());
        bool t43 = f.path().filename().string().rfind("t43", 0) == 0;
        ReadBack rb = t43 ? read_jbig<RstReadJBIGT43>(s) : read_jbig<RstReadJBIGT85>(s);
        EXPECT_TRUE(rb.node) << f.path();
        bool columns = f.path().filename().string().find("atmove") != std::string::npos;
        EXPECT_EQ(t43 ? 30u : columns ? 40u : 60u, rb.lines.size()) << f.path();
        EXPECT_TRUE(status.reports().empty()) << f.path() << ": " << status.last().second;
        ++count;
    }
    EXPECT_EQ(9, count);
}

} // namespace
