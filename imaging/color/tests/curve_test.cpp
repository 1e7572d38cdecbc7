/*
 * Pins the tone curves and their lookup tables to exact sample values. Transformers are built by
 * factory or directly, run over short sample lists through one helper, and compared with rounded
 * results, including both ends of the range. Inverses and clones are run on the same samples as
 * the curve they came from, which shows that the round trip holds. The last test covers input the
 * factories refuse.
 */
#include "imaging/color/color_attributes.h"
#include "imaging/color/ct_curves.h"
#include "imaging/color/ct_lut.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color_gamma.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using T8 = UIntNBit<8>;
using T16 = UIntNBit<16>;

// Runs the samples through the transformer as whole pixels: the sample count is divided by the
// input channels, so it must be a multiple of them. The output has as many samples as the input,
// which suits curves that keep the channel count. The stored types must match the transformer's
// sample widths.
template <class OutStored, class InStored>
std::vector<int> apply(ColorTransformer& t, std::vector<int> in) {
    std::vector<InStored> b(in.begin(), in.end());
    std::vector<OutStored> o(in.size());
    t.transform_converting(b.data(), o.data(), uint32_t(in.size() / t.input_channels()));
    return std::vector<int>(o.begin(), o.end());
}

TEST(ToneCurves, ExamplesByteExact) {
    RstColorAttributes a8(8, 1, 0);
    std::unique_ptr<ColorTransformer> gamma(RstTransformColorGamma::create(a8, 2.2));
    EXPECT_EQ(gamma->output_bits(), 16);
    // 128 gives (128 / 255)^2.2 = 0.2195, times 65535 = 14386. Input 1 comes to about 0.3 and
    // rounds to 0.
    EXPECT_EQ((apply<uint16_t, uint8_t>(*gamma, {0, 1, 128, 255})),
              (std::vector<int>{0, 0, 14386, 65535}));

    std::unique_ptr<ColorTransformer> l8(RstTransformColorLightness::create(a8, false));
    // Black does not map to 0 but to 35, and white stays at 255. In between, 128 gives the cube
    // root of 128 / 255, about 0.795, times 255 = 203.
    EXPECT_EQ((apply<uint8_t, uint8_t>(*l8, {0, 1, 2, 128, 255})),
              (std::vector<int>{35, 43, 51, 203, 255}));
    std::unique_ptr<ColorTransformer> b8(RstTransformColorLightness::create(a8, true));
    // The opposite direction: everything up to the offset of 35 is clipped to 0, and 128 gives
    // 0.502 cubed, times 255 = 32.
    EXPECT_EQ((apply<uint8_t, uint8_t>(*b8, {0, 35, 53, 128, 255})),
              (std::vector<int>{0, 0, 2, 32, 255}));
    std::unique_ptr<ColorTransformer> l16(
        RstTransformColorLightness::create(RstColorAttributes(16, 1, 0), false));
    // The same black offset at 16 bits: 9039 / 65535 is about 0.138, as is 35 / 255.
    EXPECT_EQ((apply<uint16_t, uint16_t>(*l16, {0, 65535})), (std::vector<int>{9039, 65535}));

    CtGammaToLstar<T8, T8> to_lstar(1, 2.2);
    EXPECT_EQ((apply<uint8_t, uint8_t>(to_lstar, {0, 20, 50, 128, 255})),
              (std::vector<int>{0, 9, 49, 138, 255}));
    CtLstarToGamma<T8, T8> to_gamma(1, 2.2);
    EXPECT_EQ((apply<uint8_t, uint8_t>(to_gamma, {0, 1, 20, 21, 128, 255})),
              (std::vector<int>{0, 8, 29, 30, 119, 255}));
}

TEST(ToneCurves, TablesChannelsAndInverses) {
    // Three channels share one curve.
    RstColorAttributes a3(8, 3, 0);
    std::unique_ptr<ColorTransformer> gamma(RstTransformColorGamma::create(a3, 2.2));
    EXPECT_EQ((apply<uint16_t, uint8_t>(*gamma, {128, 0, 255})),
              (std::vector<int>{14386, 0, 65535}));
    CtInverseResult inv = gamma->make_inverse();
    ASSERT_EQ(inv.code, 0);
    // The inverse reads 16-bit samples, so its table holds one entry for each of the 65536 inputs,
    // filled from a gamma curve with the reciprocal exponent.
    auto* table = dynamic_cast<CtTablizedLUT<T16, T8>*>(inv.transformer.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entries(), 65536);
    auto* src = dynamic_cast<const CtGamma<T16, T8>*>(&table->source());
    ASSERT_NE(src, nullptr);
    EXPECT_DOUBLE_EQ(src->gamma(), 1.0 / 2.2);
    EXPECT_EQ((apply<uint8_t, uint16_t>(*inv.transformer.get(), {14386, 0, 65535})),
              (std::vector<int>{128, 0, 255}));
    std::unique_ptr<ColorTransformer> clone(table->clone());
    EXPECT_EQ((apply<uint8_t, uint16_t>(*clone, {14386, 0, 65535})),
              (std::vector<int>{128, 0, 255}));

    CtLUT<T8, T8> plain(256, 1);
    // A table given as plain values offers no inverse and answers with code 3 instead of a
    // transformer.
    EXPECT_EQ(plain.make_inverse().code, 3);
    CtUpperBoundLUT<T8, T8> bound(256, 1);
    EXPECT_EQ(bound.make_inverse().code, 3);
    // A table shorter than the input range is never read past its end.
    uint8_t values[4] = {10, 20, 30, 40};
    CtLUT<T8, T8> short_table(4, 1, values);
    // Indices 4 and 255 lie past the last entry, 3, and get that entry's value, 40.
    EXPECT_EQ((apply<uint8_t, uint8_t>(short_table, {0, 3, 4, 255})),
              (std::vector<int>{10, 40, 40, 40}));
}

TEST(ToneCurves, FactoriesRefuseOtherData) {
    QuietScope quiet;
    // The 8-bit case is refused for its format of 3, the others for their bit depth.
    struct Case {
        int bits, format;
    } cases[] = {{1, 0}, {4, 0}, {8, 3}, {32, 0}};
    for (const Case& c : cases) {
        RstColorAttributes a(c.bits, 1, c.format);
        EXPECT_EQ(RstTransformColorGamma::create(a, 2.2), nullptr);
        EXPECT_EQ(quiet.last_status(), -50);
        EXPECT_EQ(quiet.last_text(), "RstTransformColorGamma::create()");
        EXPECT_EQ(RstTransformColorLightness::create(a, false), nullptr);
        EXPECT_EQ(quiet.last_text(), "RstTransformColorLightness::create()");
    }
}

} // namespace
