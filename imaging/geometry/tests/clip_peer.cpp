// Clipping against netpbm's pamcut on PBM, PGM and PPM pages: random
// rectangles, many reaching past the page, cut to the page for pamcut.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "imaging/geometry/clip.h"
#include "tests/support/files.h"
#include "tests/support/raster_rig.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;

TEST(ClipPeer, RandomRectanglesEqualPamcut) {
    if (!kv::test::have_tool("pamcut")) {
        // Without the tool there is nothing to compare with, so the test is reported as skipped
        // and not as passed.
        GTEST_SKIP() << "pamcut is not installed (scripts/setup.sh installs netpbm)";
    }
    kv::test::TempDir dir("kvclip");
    // The fixed seed makes every run try the same rectangles, so a failure can be repeated.
    std::mt19937 random(126);
    // A width of 77 is no multiple of 8, so the bilevel lines end inside a byte and padding takes
    // part in the comparison.
    Raster pbm = kv::test::make_noise(77, 41, 1, 1, 3);
    Raster pgm = kv::test::make_raster_page(64, 37, 1, 4);
    Raster ppm = kv::test::make_raster_page(53, 29, 3, 5);
    for (const Raster* page : {&pbm, &pgm, &ppm}) {
        std::string in = dir.file("in.pnm");
        kv::test::write_pnm(in, *page);
        const uint32_t w = uint32_t(page->header.width), h = uint32_t(page->header.height);
        for (int round = 0; round < 12; ++round) {
            // The corner stays inside the page, x at most w - 1 and y at most h - 1, so at least
            // one pixel is left to cut.
            uint32_t x = random() % w, y = random() % h;
            uint32_t cw = 1 + random() % (w + 8), ch = 1 + random() % (h + 8);
            // Only pamcut gets the reduced size; RstClip gets cw and ch and must reduce them
            // itself. With w = 77, x = 70 and cw = 20, kw is 7.
            uint32_t kw = std::min(cw, w - x), kh = std::min(ch, h - y);
            std::string out = dir.file("cut.pnm");
            auto r = kv::test::run_tool({"pamcut", "-left", std::to_string(x), "-top",
                                         std::to_string(y), "-width", std::to_string(kw), "-height",
                                         std::to_string(kh), in});
            ASSERT_TRUE(r.ok()) << r.err;
            kv::test::write_bytes(out, std::vector<uint8_t>(r.out.begin(), r.out.end()));
            Raster want = kv::test::read_pnm(out);
            // Each round needs a fresh reader, because draining the clip uses up its input.
            RstNodePtr node(RstClip::create(kv::test::raster_reader(*page), x, y, cw, ch));
            ASSERT_TRUE(node);
            Raster got = kv::test::drain(node.get());
            EXPECT_EQ(got.header.width, want.header.width);
            EXPECT_EQ(got.header.height, want.header.height);
            EXPECT_EQ(got.bytes, want.bytes)
                << page->header.bits << "-bit, " << page->header.samples << " samples, " << x << ","
                << y << " " << cw << "x" << ch;
        }
    }
}

} // namespace
