// The average and Sobel filters: the corner and edge values, rounding,
// skipping, saturation and refusals.
#include <gtest/gtest.h>

#include "imaging/pixel/average_filter.h"
#include "imaging/pixel/sobel_filter.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// Takes ownership of the node and ends it after draining; a null node fails the test and gives an
// empty raster.
Raster run(RstRoot* node) {
    RstNodePtr held(node);
    EXPECT_TRUE(node);
    return node ? kv::test::drain(node) : Raster();
}

TEST(RstAverageFilter, CornerWithoutFillAndEdgesWithFill) {
    Raster spot(4, 3, 8, 1);
    spot.bytes[0] = 255;
    Raster out =
        run(RstAverageFilter::create(kv::test::raster_reader(spot), {3, 3, 1, 1}, nullptr));
    // Without a fill the edge pixels repeat, so the corner pixel fills 4 of the 9 window places: 4
    // * 255 / 9 = 113.3, rounded to 113.
    EXPECT_EQ(out.bytes[0], 113);
    // One step right the bright pixel is in one column and two rows: 2 * 255 / 9 = 56.7, rounded
    // to 57. At x = 2 the window no longer reaches it.
    EXPECT_EQ(out.bytes[1], 57);
    EXPECT_EQ(out.bytes[2], 0);

    Raster flat(5, 4, 8, 3);
    std::fill(flat.bytes.begin(), flat.bytes.end(), 90);
    const uint8_t zero[3] = {0, 0, 0};
    out = run(RstAverageFilter::create(kv::test::raster_reader(flat), {3, 3, 1, 1}, zero));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            bool edge_x = x == 0 || x == 4, edge_y = y == 0 || y == 3;
            // The fill counts as samples of 0 and the divisor stays 9: a corner keeps 4 of 9
            // places (4 * 90 / 9 = 40), an edge 6 of 9 (60).
            uint8_t expect = edge_x && edge_y ? 40 : edge_x || edge_y ? 60 : 90;
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(out.line(y)[x * 3 + c], expect) << x << "," << y;
            }
        }
    }
}

TEST(RstAverageFilter, HalfwayRoundsUpAndChannelsStayApart) {
    Raster two(2, 1, 8, 1);
    two.bytes = {1, 2};
    // The window covers the pixel and its right neighbour: (1 + 2) / 2 = 1.5, which must give 2.
    EXPECT_EQ(
        run(RstAverageFilter::create(kv::test::raster_reader(two), {2, 1, 0, 0}, nullptr)).bytes[0],
        2);
    Raster rgba(2, 1, 8, 4);
    rgba.bytes = {0, 10, 100, 255, 2, 20, 200, 255};
    // The first pixel is the mean per channel, as (10 + 20) / 2 = 15; the second meets its own
    // repeat at the right edge and stays as it was.
    EXPECT_EQ(
        run(RstAverageFilter::create(kv::test::raster_reader(rgba), {2, 1, 0, 0}, nullptr)).bytes,
        (std::vector<uint8_t>{1, 15, 150, 255, 2, 20, 200, 255}));
}

TEST(RstAverageFilter, SkipThenReadEqualsReadingThrough) {
    Raster in = kv::test::make_noise(23, 19, 8, 1, 9);
    Raster whole =
        run(RstAverageFilter::create(kv::test::raster_reader(in), {5, 7, 2, 3}, nullptr));
    // From no skip at all to 18 of the 19 lines, which leaves only the last one, whose window
    // hangs over the bottom edge.
    for (uint32_t k : {0u, 1u, 6u, 18u}) {
        RstNodePtr node(
            RstAverageFilter::create(kv::test::raster_reader(in), {5, 7, 2, 3}, nullptr));
        auto* r = static_cast<RstRead*>(node.get());
        ASSERT_EQ(r->skip(k), k);
        std::vector<uint8_t> line(23);
        ASSERT_EQ(r->read(line.data()), 23);
        EXPECT_EQ(line, std::vector<uint8_t>(whole.line(int(k)), whole.line(int(k)) + 23)) << k;
        r->reset();
        EXPECT_EQ(kv::test::drain(node.get()).bytes, whole.bytes);
    }
}

TEST(RstAverageFilter, IdentityAndRefusals) {
    StatusRecorder status;
    Raster in(4, 2, 8, 2);
    RstRoot* reader = kv::test::raster_reader(in);
    // Two samples per pixel are refused here whatever the window, even one that would change
    // nothing.
    EXPECT_EQ(RstAverageFilter::create(reader, {1, 1, 0, 0}, nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-50, "RstAverageFilter::create()"));
    // A 1 x 1 window hands back the input itself, before the sample count is compared: this reader
    // has two samples and the filter is for one. No new node exists, so the reader is still ended
    // just once, below.
    EXPECT_EQ(RstAverageFilterN<1>::create(reader, {1, 1, 0, 0}, nullptr), reader);
    EXPECT_EQ(RstAverageFilterN<1>::create(reader, {3, 3, 1, 1}, nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstAverageFilterN::create()"));
    EXPECT_EQ(RstAverageFilterN<3>::create(nullptr, {3, 3, 1, 1}, nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstAverageFilterN::create()"));
    // An anchor outside the window cannot build the line window.
    Raster gray(4, 2, 8, 1);
    RstRoot* g = kv::test::raster_reader(gray);
    // The horizontal anchor 3 lies just outside a window 3 wide, whose places are 0 to 2.
    EXPECT_EQ(RstAverageFilter::create(g, {3, 3, 3, 1}, nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-1, "RstFilter::RstFilter()"));
    // A refused create leaves its input with the caller, so the test ends both readers itself.
    g->end();
    reader->end();
}

TEST(RstSobelFilter3x3, BilevelStepSaturatesOnTheBoundaryOnly) {
    // Upper half 0, lower half 1 (gray-reverse 1-bit, 16 pixels wide).
    Raster step(16, 6, 1, 1);
    for (int y = 3; y < 6; ++y) {
        // Sixteen one-bit pixels are two bytes a line.
        step.line(y)[0] = step.line(y)[1] = 0xFF;
    }
    Raster h = run(RstSobelFilter3x3::create(kv::test::raster_reader(step), 1));
    EXPECT_EQ(h.header.bits, 8);
    for (int y = 0; y < 6; ++y) {
        uint8_t expect = y == 2 || y == 3 ? 255 : 0; // 1020 before saturation
        EXPECT_EQ(h.line(y)[0], expect) << y;
        EXPECT_EQ(h.line(y)[15], expect) << y;
    }
    // Directions other than 1 select the vertical filter. Each line is constant from left to
    // right, so its result is 0 everywhere.
    for (uint8_t direction : {0, 2, 255}) {
        Raster v = run(RstSobelFilter3x3::create(kv::test::raster_reader(step), direction));
        EXPECT_EQ(v.bytes, std::vector<uint8_t>(v.bytes.size(), 0)) << int(direction);
    }
}

TEST(RstSobelFilter3x3, GrayMagnitudesAndRefusals) {
    Raster ramp(3, 3, 8, 1);
    ramp.bytes = {0, 10, 50, 0, 10, 50, 0, 10, 50};
    // Vertical: (t0 + 2 m0 + b0) - (t2 + 2 m2 + b2); the edges repeat.
    Raster v = run(RstSobelFilter3x3Vertical::create(kv::test::raster_reader(ramp)));
    // All lines are equal, so each value is 4 * |left - right|: 4 * |0 - 10| = 40 with the left
    // edge repeated, 4 * |0 - 50| = 200, and 4 * |10 - 50| = 160 with the right edge repeated.
    EXPECT_EQ(v.bytes, (std::vector<uint8_t>{40, 200, 160, 40, 200, 160, 40, 200, 160}));
    Raster flat(3, 3, 8, 1);
    std::fill(flat.bytes.begin(), flat.bytes.end(), 77);
    // The weights above and below are equal, so 4 * 77 - 4 * 77 cancels, at the repeated edges
    // too.
    EXPECT_EQ(run(RstSobelFilter3x3Horizontal::create(kv::test::raster_reader(flat))).bytes,
              std::vector<uint8_t>(9, 0));

    StatusRecorder status;
    EXPECT_EQ(RstSobelFilter3x3::create(nullptr, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstSobelFilter3x3::create()"));
    Raster rgb(3, 3, 8, 3);
    RstRoot* in = kv::test::raster_reader(rgb);
    EXPECT_EQ(RstSobelFilter3x3::create(in, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstSobelFilter3x3::create()"));
    // The same reader serves again because the refusal before left it alive; the report now names
    // the direct create.
    EXPECT_EQ(RstSobelFilter3x3Horizontal::create(in), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstSobelFilter3x3Horizontal::create()"));
    EXPECT_EQ(RstSobelFilter3x3Vertical::create(nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstSobelFilter3x3Vertical::create()"));
    in->end();
}

} // namespace
