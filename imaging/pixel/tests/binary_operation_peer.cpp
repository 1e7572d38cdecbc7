// Overlays at random offsets, negative and past the edge, against
// ImageMagick's composite: Copy for paste and Minus_Src for 8-bit
// subtraction; on PBM pages (1 is black) Lighten for AND and Darken for OR.
// The run-length operations against the same operations on packed bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "imaging/core/bases.h"
#include "imaging/core/rle_convert.h"
#include "imaging/pixel/pixel_binary_operation.h"
#include "imaging/pixel/pixel_line_operations.h"
#include "tests/support/raster_rig.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;

// Runs ImageMagick's convert as the reference; the files it exchanges lie in a temporary directory
// that belongs to the fixture.
class BinaryOperationPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine without the tool skips these tests instead of failing them. The run-length
        // test below does not use the fixture and runs anyway.
        if (!kv::test::have_tool("convert")) {
            GTEST_SKIP() << "convert is not installed (scripts/setup.sh installs imagemagick)";
        }
    }

    // Gives convert's result for the overlay placed with its top left corner at x, y of the base.
    // The extension of the output name decides the format convert writes, and so the depth that
    // comes back.
    Raster composite(const Raster& base, const Raster& overlay, int x, int y, const std::string& op,
                     const std::string& ext) {
        std::string b = dir_.file("base" + ext), o = dir_.file("overlay" + ext),
                    out = dir_.file("out" + ext);
        kv::test::write_pnm(b, base);
        kv::test::write_pnm(o, overlay);
        char geometry[64];
        // The forced signs form the offset convert expects, such as -4+7; a plain %d would drop
        // the plus.
        std::snprintf(geometry, sizeof geometry, "%+d%+d", x, y);
        auto r = kv::test::run_tool(
            {"convert", b, o, "-geometry", geometry, "-compose", op, "-composite", out});
        EXPECT_TRUE(r.ok()) << r.err;
        return kv::test::read_pnm(out);
    }

    kv::test::TempDir dir_{"kvbinop"};
};

// The fixed seed gives the same sizes, offsets and pixels on each run, so a failure can be
// repeated.
TEST_F(BinaryOperationPeer, OverlaysAtRandomOffsetsEqualComposite) {
    std::mt19937 random(105);
    // The nodes get plain pointers to these commands, so the commands are declared out here, where
    // they outlive every node of the loops.
    RstPixelAndCommand and_op;
    RstPixelOrCommand or_op;
    RstPixelSubCommand sub_op;
    RstPixelOpaqueCommand paste_op;
    struct Kind {
        int bits, samples;
        RstPixelBinaryOperationCommand* command;
        const char* compose;
        const char* ext;
    } kinds[] = {
        {1, 1, &and_op, "Lighten", ".pbm"},   {1, 1, &or_op, "Darken", ".pbm"},
        {1, 1, &paste_op, "Copy", ".pbm"},    {8, 1, &paste_op, "Copy", ".pgm"},
        {8, 3, &paste_op, "Copy", ".ppm"},    {8, 1, &sub_op, "Minus_Src", ".pgm"},
        {8, 3, &sub_op, "Minus_Src", ".ppm"},
    };
    for (const Kind& k : kinds) {
        for (int round = 0; round < 6; ++round) {
            int bw = 20 + int(random() % 50), bh = 10 + int(random() % 30);
            // The overlay may be larger than the base, as 40 columns on a base of 20.
            int ow = 1 + int(random() % 40), oh = 1 + int(random() % 25);
            // Offsets run from 1 - ow to bw. With bw = 20 and ow = 5 that is -4, where one overlay
            // column still covers the base, to 20, where it lies just past the right edge and the
            // base must come through unchanged. The lines work the same way.
            int x = int(random() % uint32_t(bw + ow)) - ow + 1;
            int y = int(random() % uint32_t(bh + oh)) - oh + 1;
            Raster base = k.bits == 1 ? kv::test::make_noise(bw, bh, 1, 1, random())
                                      : kv::test::make_raster_page(bw, bh, k.samples, random());
            Raster overlay = kv::test::make_noise(ow, oh, k.bits, k.samples, random());
            Raster want = composite(base, overlay, x, y, k.compose, k.ext);
            RstNodePtr node(RstPixelBinaryOperation::create(
                kv::test::raster_reader(base), kv::test::raster_reader(overlay), k.command, x, y));
            ASSERT_TRUE(node);
            Raster got = kv::test::drain(node.get());
            // The message carries the sizes and the offset, which are otherwise known only to the
            // generator.
            EXPECT_EQ(got.bytes, want.bytes)
                << k.compose << k.ext << " base " << bw << "x" << bh << " overlay " << ow << "x"
                << oh << " at " << x << "," << y;
        }
    }
}

TEST_F(BinaryOperationPeer, OneBitOverlayOnGrayBecomesBlackAndWhite) {
    Raster base = kv::test::make_raster_page(40, 20, 1, 9);
    Raster overlay = kv::test::make_noise(13, 7, 1, 1, 10);
    RstPixelOpaqueCommand paste_op;
    // convert reads the PBM as gray 0 (black, bit 1) and 255 (white, bit 0).
    Raster want = composite(base, overlay, 5, 3, "Copy", ".pgm");
    RstNodePtr node(RstPixelBinaryOperation::create(
        kv::test::raster_reader(base), kv::test::raster_reader(overlay), &paste_op, 5, 3));
    ASSERT_TRUE(node);
    EXPECT_EQ(kv::test::drain(node.get()).bytes, want.bytes);
}

// Encoding the packed result must give the same runs as operating on encoded inputs directly.
TEST(BinaryOperationRLE, RunLengthResultsMatchPackedResults) {
    std::mt19937 random(107);
    for (int round = 0; round < 8; ++round) {
        // Widths from 1 to 70 include many that are not a multiple of 8, so lines often end within
        // a byte.
        int w = 1 + int(random() % 70), h = 1 + int(random() % 9);
        Raster a = kv::test::make_noise(w, h, 1, 1, random());
        Raster b = kv::test::make_noise(w, h, 1, 1, random());
        // The three creates have the same signature, which lets one loop run them all.
        for (auto create : {RstPixelAnd::create, RstPixelOr::create, RstPixelSub::create}) {
            RstNodePtr packed(
                create({kv::test::raster_reader(a), kv::test::raster_reader(b)}, 0, 0));
            RstNodePtr runs(create({RstEncodeRLE::create(kv::test::raster_reader(a)),
                                    RstEncodeRLE::create(kv::test::raster_reader(b))},
                                   0, 0));
            ASSERT_TRUE(packed && runs);
            // The encoder takes over the packed node; without the release two pointers would end
            // the same node.
            RstNodePtr again(RstEncodeRLE::create(packed.release()));
            auto want = kv::test::drain_lines(again.get());
            auto got = kv::test::drain_lines(runs.get());
            // Must stop the test on a mismatch, since the loop indexes both lists by the size of
            // one.
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(kv::test::dump_runs(got[i].data(), int(got[i].size())),
                          kv::test::dump_runs(want[i].data(), int(want[i].size())))
                    << "width " << w << " line " << i;
            }
        }
    }
}

} // namespace
