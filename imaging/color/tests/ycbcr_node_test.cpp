/*
 * Checks 8-bit conversion between YCbCr, RGB and gray through the nodes that
 * RstTransformColorTo::create puts over a reader. Lines are read from the last node and compared
 * with hand-worked pixels; the YCbCr to RGB node is also created directly to check what it
 * refuses.
 */
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/color/ycbcr_conversion.h"
#include "imaging/core/color_type.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(YCbCrNode, LinesAndShortLines) {
    // The pixel 255, 128, 255 has full luma and high Cr: red clamps to 255, green is 255 - 0.714 *
    // 127, about 164, and blue stays 255. The third line has 3 bytes where two pixels need 6.
    auto* r = TestLinesReader::create(
        RstHeader(2, 3, 8, 3, rst_color_type_ycbcr()),
        {{128, 128, 128, 255, 128, 255}, {0, 128, 128, 255, 128, 128}, {1, 2, 3}});
    RstRoot* node = RstTransformColorTo::create(r, rst_color_type_rgb());
    ASSERT_NE(dynamic_cast<RstTransformColorYCbCrToRGBByIPP*>(node), nullptr);
    EXPECT_EQ(RstHeader(*node).color_type, rst_color_type_rgb());
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(node));
    ASSERT_EQ(lines.size(), 2u) << "a short line ends the output";
    EXPECT_EQ(lines[0], (std::vector<uint8_t>{128, 128, 128, 255, 164, 255}));
    EXPECT_EQ(lines[1], (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    node->end();
}

TEST(YCbCrNode, RgbToYCbCrAndBack) {
    auto* r = TestLinesReader::create(RstHeader(3, 1, 8, 3, rst_color_type_rgb()),
                                      {{255, 255, 255, 0, 0, 0, 200, 30, 90}});
    RstRoot* ycc = RstTransformColorTo::create(r, rst_color_type_ycbcr());
    RstRoot* back = RstTransformColorTo::create(ycc, rst_color_type_rgb());
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(back));
    const int want[9] = {255, 255, 255, 0, 0, 0, 200, 30, 90};
    // Both conversions round to 8 bits, so the round trip is compared within 2 levels, not
    // exactly.
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(lines[0][k], want[k], 2) << k;
    }
    back->end();
    // YCbCr to gray is the Y channel.
    auto* y = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_ycbcr()),
                                      {{17, 1, 2, 230, 3, 4}});
    RstRoot* gray = RstTransformColorTo::create(y, rst_color_type_gray());
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(gray))[0], (std::vector<uint8_t>{17, 230}));
    gray->end();
}

TEST(YCbCrNode, RefusesLinesItCannotConvert) {
    QuietScope quiet;
    // Each case differs from a convertible header in one property: form 4, 16 bits, 4 samples or 1
    // sample.
    struct Case {
        int bits, samples, form, status;
    } cases[] = {{8, 3, 4, -3}, {16, 3, 0, -3}, {8, 4, 0, -3}, {8, 1, 0, -3}};
    for (const Case& c : cases) {
        auto* r = TestLinesReader::create(
            RstHeader(4, 1, c.bits, c.samples, rst_color_type_ycbcr(), c.form),
            {std::vector<uint8_t>(64, 0)});
        EXPECT_EQ(RstTransformColorYCbCrToRGBByIPP::create(r, rst_color_type_rgb()), nullptr);
        EXPECT_EQ(quiet.last_status(), c.status);
        r->end();
    }
    // This header is convertible, so the null target color type alone causes the refusal, with its
    // own status -2.
    auto* r = TestLinesReader::create(RstHeader(4, 1, 8, 3, rst_color_type_ycbcr()),
                                      {std::vector<uint8_t>(12, 0)});
    EXPECT_EQ(RstTransformColorYCbCrToRGBByIPP::create(r, nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    r->end();
}

} // namespace
