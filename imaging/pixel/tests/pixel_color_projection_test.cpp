// Pixel colour values through the colour conversion, and the projection
// record.
#include <gtest/gtest.h>

#include "imaging/core/color_type.h"
#include "imaging/pixel/pixel_color_uint.h"
#include "imaging/pixel/projection_data.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::StatusRecorder;
using Bytes = std::vector<uint8_t>;
using Report = std::pair<int, std::string>;

// Colours are given as a colour type, a bit depth and sample bytes, and transform_to gives them
// back as 8-bit samples of the type asked for. Repeated calls must agree, and set must replace the
// colour completely, whatever was converted before. The last test covers the projection record,
// whose column and row counters are sized by set_dimension and zeroed by clear.
TEST(RstPixelColorUInt, ConvertsAndReusesTheChain) {
    RstPixelColorUInt red(rst_color_type_rgb(), 8, {255, 0, 0});
    EXPECT_EQ(red.transform_to(rst_color_type_rgb()), (Bytes{255, 0, 0}));
    RstPixelColorUInt gray(rst_color_type_gray(), 8, {128});
    Bytes first = gray.transform_to(rst_color_type_rgb());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(first[1], first[2]);
    EXPECT_EQ(gray.transform_to(rst_color_type_rgb()), first);
    // Four values for RGB: the fourth is ignored.
    RstPixelColorUInt four(rst_color_type_rgb(), 8, {1, 2, 3, 4});
    EXPECT_EQ(four.transform_to(rst_color_type_rgb()), (Bytes{1, 2, 3}));
}

TEST(RstPixelColorUInt, OneBitColours) {
    // A one-bit sample is the top bit of its byte: 0x80 gives 255, while 0x7F, with every other
    // bit set, gives 0.
    RstPixelColorUInt on(rst_color_type_gray(), 1, {0x80});
    EXPECT_EQ(on.transform_to(rst_color_type_gray()), (Bytes{255}));
    RstPixelColorUInt off(rst_color_type_gray(), 1, {0x7F});
    EXPECT_EQ(off.transform_to(rst_color_type_gray()), (Bytes{0}));
}

TEST(RstPixelColorUInt, SetThenTransformGivesTheNewColour) {
    // Under ASan: a chain kept across set would read the freed old values.
    RstPixelColorUInt c(rst_color_type_gray(), 8, {10});
    EXPECT_EQ(c.transform_to(rst_color_type_gray()), (Bytes{10}));
    // Gray needs one value, so the other 63 are ignored.
    c.set(rst_color_type_gray(), 8, std::vector<uint8_t>(64, 200));
    EXPECT_EQ(c.transform_to(rst_color_type_gray()), (Bytes{200}));
    // The depth changes along with the value: read as 8 bits, 0x80 would come out as 128.
    c.set(rst_color_type_gray(), 1, {0x80});
    EXPECT_EQ(c.transform_to(rst_color_type_gray()), (Bytes{255}));
    c.set(rst_color_type_rgb(), 8, {9, 8, 7});
    EXPECT_EQ(c.transform_to(rst_color_type_rgb()), (Bytes{9, 8, 7}));
}

// Too few values for the type, or a type without colour, give -2; a depth the class does not take
// for that type gives -50. A constructor cannot return a failure, so the report is the only sign.
TEST(RstPixelColorUInt, Refusals) {
    StatusRecorder status;
    RstPixelColorUInt two(rst_color_type_rgb(), 8, {1, 2});
    EXPECT_EQ(status.last(), Report(-2, "RstPixelColorUInt::RstPixelColorUInt()"));
    RstPixelColorUInt none(rst_color_type_none(), 8, {1});
    EXPECT_EQ(status.last(), Report(-2, "RstPixelColorUInt::RstPixelColorUInt()"));
    RstPixelColorUInt deep(rst_color_type_gray(), 4, {1});
    EXPECT_EQ(status.last(), Report(-50, "RstPixelColorUInt::RstPixelColorUInt()"));
    RstPixelColorUInt rgb_bit(rst_color_type_rgb(), 1, {1, 1, 1});
    EXPECT_EQ(status.last(), Report(-50, "RstPixelColorUInt::RstPixelColorUInt()"));
    RstPixelColorUInt ok(rst_color_type_gray(), 8, {5});
    EXPECT_TRUE(ok.transform_to(nullptr).empty());
    EXPECT_EQ(status.last(), Report(-2, "RstPixelColorUInt::transform_to()"));
    // The combination that gave -50 in the constructor gives -2 from set. The refused set leaves
    // the old colour whole, so the next conversion still returns 5.
    ok.set(rst_color_type_rgb(), 1, {1, 1, 1});
    EXPECT_EQ(status.last(), Report(-2, "RstPixelColorUInt::set()"));
    EXPECT_EQ(ok.transform_to(rst_color_type_gray()), (Bytes{5}));
}

TEST(RstProjectionData, SizeClearAndResize) {
    RstProjectionData p;
    EXPECT_EQ(p.width, 0u);
    // Clearing before any size is set must work on empty vectors.
    p.clear();
    ASSERT_TRUE(p.set_dimension(3, 2));
    p.columns[1] = 4;
    p.rows[0] = 7;
    p.clear();
    EXPECT_EQ(p.columns, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(p.rows, (std::vector<uint32_t>{0, 0}));
    p.clear();
    EXPECT_EQ(p.columns.size(), 3u);
    p.columns[2] = 5;
    // Resizing keeps the counters that still fit: column 2 keeps its 5, the new column 3 starts at
    // 0, and the rows shrink from two to one.
    ASSERT_TRUE(p.set_dimension(4, 1));
    EXPECT_EQ(p.columns, (std::vector<uint32_t>{0, 0, 5, 0}));
    EXPECT_EQ(p.rows.size(), 1u);

    StatusRecorder status;
    EXPECT_FALSE(p.set_dimension(-1, 2));
    EXPECT_EQ(status.last(), Report(-1, "RstProjectionData::set_dimension()"));
    p.clear(); // the stored size exceeds the vectors: only what they hold
}

} // namespace
