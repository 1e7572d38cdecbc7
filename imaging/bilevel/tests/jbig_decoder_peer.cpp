// The JBIG decoder on jbigkit's streams: its T.85 encoder with its defaults
// (TPBON, AT moves allowed), LRLTWO, NEWLEN and COMMENT segments, and its
// full encoder's SDRST ends and ATMOVE segments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/bilevel/tests/jbig_support.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace jbig_test;

Bytes to_pbm(const Page& pg) {
    std::string head = "P4\n" + std::to_string(pg.width) + " " + std::to_string(pg.height) + "\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), pg.bits.begin(), pg.bits.end());
    return out;
}

bool have_encoders() {
    return kv::test::have_tool("pbmtojbg85") && kv::test::have_tool("pbmtojbg");
}

Bytes jbigkit(const std::vector<std::string>& args, const Page& pg) {
    kv::test::TempDir dir;
    std::string in = dir.file("page.pbm"), out = dir.file("page.jbg");
    kv::test::write_bytes(in, to_pbm(pg));
    std::vector<std::string> argv = args;
    argv.push_back(in);
    argv.push_back(out);
    auto r = kv::test::run_tool(argv);
    EXPECT_TRUE(r.ok()) << argv[0] << ": " << r.err;
    return kv::test::read_bytes(out);
}

TEST(JbigDecoderPeer, DecodesJbigkitStreams) {
    if (!have_encoders())
        GTEST_SKIP() << "jbigkit-bin not installed";
    Page text = text_page(1728, 500);
    // A five-pixel column period makes jbigkit move the AT pixel.
    Page columns = column_page(1000, 400, 5);
    struct Case {
        std::vector<std::string> args;
        const Page* page;
        bool must_hold; // the marker the case is about
        Bytes marker;
    };
    std::vector<Case> cases = {
        {{"pbmtojbg85"}, &text, false, {}},
        {{"pbmtojbg85", "-p", "64"}, &text, false, {}},
        {{"pbmtojbg85", "-Y", "1000", "300"}, &text, true, {0xFF, 0x05}},
        {{"pbmtojbg85", "-C", "a comment from jbigkit"}, &text, true, {0xFF, 0x07}},
        {{"pbmtojbg85", "-s", "50"}, &columns, true, {0xFF, 0x06}},
        {{"pbmtojbg", "-q", "-r"}, &text, true, {0xFF, 0x03}},
        {{"pbmtojbg", "-q", "-m", "8"}, &columns, true, {0xFF, 0x06}},
        {{"pbmtojbg", "-q", "-p", "72", "-s", "33"}, &text, false, {}},
    };
    for (const Case& c : cases) {
        std::string tag;
        for (const auto& a : c.args)
            tag += a + " ";
        Bytes s = jbigkit(c.args, *c.page);
        if (c.must_hold) {
            bool found = false;
            for (size_t i = RST_JBIG_BIH_SIZE; i + 1 < s.size(); ++i)
                found = found || (s[i] == c.marker[0] && s[i + 1] == c.marker[1]);
            EXPECT_TRUE(found) << tag << "wrote no such marker";
        }
        Decoded d = decode(s);
        EXPECT_EQ(0u, d.error) << tag;
        EXPECT_EQ(c.page->height, d.lines) << tag;
        EXPECT_EQ(c.page->bits, d.bits) << tag;
    }
}

// jbigkit writes the zero bytes its coder produced before a stripe's end;
// ours drops every zero byte that no other byte follows there. The streams
// differ in those bytes only, and each side decodes the other's.
TEST(JbigDecoderPeer, StripesEndingInZeroBytes) {
    if (!have_encoders() || !kv::test::have_tool("jbgtopbm85"))
        GTEST_SKIP() << "jbigkit-bin not installed";
    Page pg = glyph_page(2550, 384, 100);
    Bytes ours = encode(pg, {128, 0});
    Bytes theirs = jbigkit({"pbmtojbg85", "-m", "0", "-p", "0", "-s", "128"}, pg);
    EXPECT_NE(ours, theirs);
    Bytes trimmed(theirs.begin(), theirs.begin() + RST_JBIG_BIH_SIZE);
    size_t from = RST_JBIG_BIH_SIZE;
    for (size_t end : stripe_ends(theirs)) {
        size_t data_end = end - 2;
        while (data_end > from && theirs[data_end - 1] == 0x00 &&
               !(data_end - 1 > from && theirs[data_end - 2] == 0xFF))
            --data_end;
        trimmed.insert(trimmed.end(), theirs.begin() + long(from), theirs.begin() + long(data_end));
        trimmed.insert(trimmed.end(), {0xFF, 0x02});
        from = end;
    }
    EXPECT_EQ(ours, trimmed);
    EXPECT_EQ(pg.bits, decode(theirs).bits);
    kv::test::TempDir dir;
    kv::test::write_bytes(dir.file("ours.jbg"), ours);
    auto run = kv::test::run_tool({"jbgtopbm85", dir.file("ours.jbg"), dir.file("ours.pbm")});
    ASSERT_TRUE(run.ok()) << run.err;
    Bytes back = kv::test::read_bytes(dir.file("ours.pbm"));
    ASSERT_GE(back.size(), pg.bits.size());
    EXPECT_EQ(pg.bits, Bytes(back.end() - long(pg.bits.size()), back.end()));
}

} // namespace
