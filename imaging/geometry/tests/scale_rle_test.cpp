// Nearest-neighbour scaling of run-length lines: the boundary arithmetic on
// small lines, and whole pages against the packed scaling of the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/core/rle_convert.h"
#include "imaging/geometry/scale.h"
#include "imaging/geometry/scale_rle_nn.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;
using Runs = std::vector<std::pair<int, int>>;

RstRoot* runs_source(int width, const std::vector<Runs>& lines) {
    RstHeader h(width, int(lines.size()), 1, 1, rst_color_type_gray_reverse(), 15);
    std::vector<std::vector<uint8_t>> bytes;
    for (const Runs& runs : lines) {
        bytes.push_back(kv::test::runs_line(runs));
    }
    return ScriptedLines::create(h, bytes, nullptr);
}

// The first line of a node as text, and its length.
std::pair<std::string, int> first_line(RstRoot* node) {
    if (!node) {
        return {"no node", 0};
    }
    RstNodePtr owner(node);
    auto* reader = static_cast<RstRead*>(node);
    std::vector<uint8_t> line(size_t(reader->line_bytes()));
    int n = reader->read(line.data());
    return {kv::test::dump_runs(line.data(), n), n};
}

TEST(ScaleWidthRLENN, RunBoundariesMoveByTheScale) {
    struct Case {
        int from, to;
        Runs runs;
        std::string want;
    } cases[] = {
        {8, 4, {{0, 1}, {3, 3}, {4, 7}}, "{0,0},{2,3}"}, // the single pixel vanishes
        {4, 2, {{0, 0}, {2, 3}}, "{0,1}"},               // touching ranges merge
        {2, 4, {{1, 1}}, "{2,3}"},
        {3, 5, {{0, 0}, {2, 2}}, "{0,1},{3,4}"},
        {10, -10, {{0, 0}, {5, 7}}, "{2,4},{9,9}"}, // mirrored, lengths kept
        {10, -5, {{0, 0}, {5, 7}}, "{1,2}"},        // mirrored, then halved
        {6, 3, {{0, 0x7FFFFFFF}}, "{0,2}"},         // a damaged run, clipped
        {6, 12, {{-3, 1}, {4, 2}}, "{0,3}"},        // clipped; reversed dropped
    };
    for (const Case& c : cases) {
        auto [text, bytes] =
            first_line(RstScaleWidthRLENN::create(runs_source(c.from, {c.runs}), c.to));
        EXPECT_EQ(text, c.want) << c.from << " -> " << c.to;
    }
    // An empty line stays empty: the end mark alone.
    auto [text, bytes] = first_line(RstScaleWidthRLENN::create(runs_source(8, {{}}), 3));
    EXPECT_EQ(text, "");
    EXPECT_EQ(bytes, 8);
}

TEST(ScaleWidthRLENN, Refusals) {
    StatusRecorder status;
    RstRoot* runs = runs_source(8, {{{1, 2}}});
    EXPECT_EQ(RstScaleWidthRLENN::create(runs, 8), runs);
    EXPECT_EQ(RstScaleHeightRLENN::create(runs, 1), runs);
    EXPECT_EQ(RstScaleWidthRLENN::create(runs, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstScaleWidthRLENN::create()"));
    EXPECT_EQ(RstScaleHeightRLENN::create(runs, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstScaleHeightRLENN::create()"));
    runs->end();
    Raster packed(8, 1, 1, 1);
    RstRoot* in = kv::test::raster_reader(packed);
    EXPECT_EQ(RstScaleWidthRLENN::create(in, 4), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstScaleWidthRLENN::create()"));
    EXPECT_EQ(RstScaleHeightRLENN::create(in, 4), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstScaleHeightRLENN::create()"));
    in->end();
}

bool bit(const Raster& r, int x, int y) {
    return (r.line(y)[x / 8] >> (7 - x % 8)) & 1;
}

// The run-length pass maps run boundaries forward (input column a to
// a x new / old) while the packed pass samples each output pixel's centre
// backwards, each in 1/4096 steps, so the two may disagree where an input
// edge falls within that rounding of an output pixel's centre, and at exact
// ties. Every pixel they disagree on must be such a pixel; with sizes whose
// steps are exact and without ties they are equal.
TEST(ScaleRLENN, PagesMatchThePackedScalingUpToBoundaryRounding) {
    std::mt19937 random(7);
    struct Size {
        int w, h, to_w;
        uint32_t to_h;
    };
    std::vector<Size> sizes = {{100, 20, 200, 40},
                               {37, 9, 148, 9},
                               {64, 30, 512, 10},
                               {45, 12, -45, 12},
                               {50, 10, -400, 20}};
    for (int trial = 0; trial < 40; ++trial) {
        int to_w = 1 + int(random() % 600);
        sizes.push_back({1 + int(random() % 400), 1 + int(random() % 200),
                         trial % 4 == 3 ? -to_w : to_w, 1 + uint32_t(random() % 300)});
    }
    for (size_t n = 0; n < sizes.size(); ++n) {
        const Size& z = sizes[n];
        const bool exact = n < 5;
        Raster page = kv::test::make_noise(z.w, z.h, 1, 1, uint32_t(n + 3));
        page.header.color_type = rst_color_type_gray_reverse();
        RstRoot* packed = RstScaleNN::create(kv::test::raster_reader(page), z.to_w, z.to_h);
        ASSERT_NE(packed, nullptr);
        Raster want = kv::test::drain(packed);
        packed->end();
        RstRoot* runs = RstEncodeRLE::create(kv::test::raster_reader(page));
        RstRoot* node = RstDecodeRLE::create(RstScaleNN::create(runs, z.to_w, z.to_h));
        ASSERT_NE(node, nullptr);
        Raster got = kv::test::drain(node);
        node->end();
        ASSERT_EQ(got.header.width, want.header.width);
        ASSERT_EQ(got.header.height, want.header.height);
        const int ow = want.header.width;
        const double ratio = double(ow) / z.w;
        // Fixed-point error of both passes, in output pixels.
        const double tolerance = (ow + 1) / 4096.0 * ratio + (z.w + 1) / 4096.0 + 1e-9;
        const uint64_t step = (uint64_t(z.h) << 12) / z.to_h;
        std::string where = std::to_string(z.w) + "x" + std::to_string(z.h) + " -> " +
                            std::to_string(z.to_w) + "x" + std::to_string(z.to_h);
        for (int y = 0; y < want.header.height; ++y) {
            // The input row both height passes pick, mirrored for a negative
            // width (the run-length pass mirrors first).
            const int k = int((step / 2 + uint64_t(y) * step) >> 12);
            auto in_bit = [&](int a) { return bit(page, z.to_w < 0 ? z.w - 1 - a : a, k); };
            for (int x = 0; x < ow; ++x) {
                if (bit(got, x, y) == bit(want, x, y)) {
                    continue;
                }
                ASSERT_FALSE(exact) << where << " at " << x << "," << y;
                bool near_edge = false;
                for (int a = std::max(1, int((x - 1) / ratio)); a < z.w && a <= (x + 2) / ratio + 1;
                     ++a) {
                    near_edge |=
                        in_bit(a - 1) != in_bit(a) && std::abs(a * ratio - (x + 0.5)) <= tolerance;
                }
                ASSERT_TRUE(near_edge) << where << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
