/*
 * Checks the conversion between RGB and HSL at three levels: the bare transformers on single
 * pixels, their inverses, clones and factories, and the nodes that apply them to lines. Hue,
 * saturation and lightness are scaled to the full range of the sample type. Rounding makes the way
 * back inexact, so the transformers are compared with exact values in one direction at a time, and
 * the node test for both directions allows a tolerance.
 */
#include "imaging/color/hsl_conversion.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/core/color_type.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// Converts one pixel. Stored must be the type that holds the transformer's samples, since the
// arrays are handed over as they are.
template <class T, class Stored>
std::array<int, 3> one(ColorTransformer& t, std::array<int, 3> in) {
    Stored i[3] = {Stored(in[0]), Stored(in[1]), Stored(in[2])};
    Stored o[3];
    t.transform_converting(i, o, 1);
    return {o[0], o[1], o[2]};
}

// The hue circle has 256 steps, so green at a third is 85 and blue at two thirds is 171. For (255,
// 0, 1) the hue is about 255.8, which rounds to 256 and wraps to 0, the same as pure red.
TEST(Hsl, ExamplesEightBit) {
    CtRGBToHSL<UIntNBit<8>> to;
    CtHSLToRGB<UIntNBit<8>> from;
    struct Case {
        std::array<int, 3> in, out;
    } forward[] = {{{255, 0, 0}, {0, 255, 128}},      {{0, 255, 0}, {85, 255, 128}},
                   {{10, 200, 100}, {106, 231, 105}}, {{0, 0, 255}, {171, 255, 128}},
                   {{255, 0, 1}, {0, 255, 128}},      {{77, 77, 77}, {0, 0, 77}}},
      backward[] = {{{0, 255, 128}, {255, 1, 1}},
                    {{0, 255, 127}, {254, 0, 0}},
                    {{85, 255, 127}, {2, 254, 0}},
                    {{43, 128, 200}, {228, 228, 172}},
                    {{99, 0, 50}, {50, 50, 50}}};
    for (const Case& c : forward) {
        EXPECT_EQ((one<UIntNBit<8>, uint8_t>(to, c.in)), c.out) << c.in[0] << "," << c.in[1];
    }
    // Lightness 127.5 has no 8-bit value, so pure red comes back as (255, 1, 1) from 128 or as
    // (254, 0, 0) from 127. With saturation 0 the hue of 99 has no effect and the pixel is gray.
    for (const Case& c : backward) {
        EXPECT_EQ((one<UIntNBit<8>, uint8_t>(from, c.in)), c.out) << c.in[0] << "," << c.in[1];
    }
}

TEST(Hsl, SixteenBitAndInverses) {
    CtRGBToHSL<UIntNBit<16>> to;
    // At 16 bits the circle has 65536 steps: two thirds of that rounds to 43691, and lightness
    // 32767.5 rounds up to 32768.
    EXPECT_EQ((one<UIntNBit<16>, uint16_t>(to, {0, 0, 65535})),
              (std::array<int, 3>{43691, 65535, 32768}));
    EXPECT_EQ((one<UIntNBit<16>, uint16_t>(to, {65535, 65535, 65535}))[2], 65535);
    CtInverseResult inv = to.make_inverse();
    ASSERT_EQ(inv.code, 0);
    EXPECT_NE(dynamic_cast<CtHSLToRGB<UIntNBit<16>>*>(inv.transformer.get()), nullptr);
    std::unique_ptr<ColorTransformer> c(to.clone());
    EXPECT_NE(dynamic_cast<CtRGBToHSL<UIntNBit<16>>*>(c.get()), nullptr);

    QuietScope quiet;
    // Four bits per sample are refused for the depth; the 8-bit case below is refused for its
    // format.
    EXPECT_EQ(RstTransformColorRGBToHSL::create_color_transformer(RstColorAttributes(4, 3, 0)),
              nullptr);
    EXPECT_EQ(quiet.last_status(), -50);
    EXPECT_EQ(quiet.last_text(), "RstTransformColorRGBToHSL::create_color_transformer()");
    EXPECT_EQ(RstTransformColorHSLToRGB::create_color_transformer(RstColorAttributes(8, 3, 3)),
              nullptr);
    EXPECT_EQ(quiet.last_text(), "RstTransformColorHSLToRGB::create_color_transformer()");
}

TEST(Hsl, Nodes) {
    auto* r = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_rgb()),
                                      {{10, 200, 100, 255, 0, 0}});
    RstRoot* hsl = RstTransformColorRGBToHSL::create(r, rst_color_type_hsl());
    ASSERT_NE(hsl, nullptr);
    RstRoot* rgb = RstTransformColorHSLToRGB::create(hsl, rst_color_type_rgb());
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(RstHeader(*hsl).color_type, rst_color_type_hsl());
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(rgb));
    ASSERT_EQ(lines.size(), 1u);
    // Back and forth is near, not exact.
    const int want[6] = {10, 200, 100, 255, 0, 0};
    // The first pixel passes through (106, 231, 105), three rounded values, and red through (0,
    // 255, 128), which gives (255, 1, 1); a tolerance of 2 covers such steps.
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(lines[0][k], want[k], 2);
    }
    // Ending the last node is enough for the stack of two conversions and the reader.
    rgb->end();
}

} // namespace
