#include "imaging/color/ipp_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The JFIF equations in double precision, rounded half up and clipped.
// Where the exact decimal value is a tie, the double product may fall on
// either side; the primitive rounds those exactly, so the comparison accepts
// the exact half-up result there.
int reference(double v, bool* tie) {
    double f = std::floor(v + 0.5);
    *tie = std::fabs(v - std::floor(v) - 0.5) < 1e-9;
    return static_cast<int>(f);
}

int clip(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

TEST(YCbCrPrimitive, MatchesTheDoubleReferenceForEveryInput) {
    ASSERT_EQ(rst_ipp_init_once(), 1);
    ASSERT_EQ(rst_ipp_init_once(), 1);
    std::vector<uint8_t> y(256), cb(256), cr(256), rgb(3 * 256);
    for (int i = 0; i < 256; ++i) {
        y[i] = static_cast<uint8_t>(i);
    }
    long mismatches = 0, ties = 0;
    for (int b = 0; b < 256; ++b) {
        for (int r = 0; r < 256; ++r) {
            std::fill(cb.begin(), cb.end(), static_cast<uint8_t>(b));
            std::fill(cr.begin(), cr.end(), static_cast<uint8_t>(r));
            const uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
            ASSERT_EQ(rst_ipp_ycbcr_to_rgb_row(planes, 256, rgb.data(), 768, 256), 1);
            double cbp = b - 128.0, crp = r - 128.0;
            for (int v = 0; v < 256; ++v) {
                double exact[3] = {v + 1.402 * crp, v - 0.34414 * cbp - 0.71414 * crp,
                                   v + 1.772 * cbp};
                for (int c = 0; c < 3; ++c) {
                    bool tie = false;
                    int want = clip(reference(exact[c], &tie));
                    int got = rgb[3 * v + c];
                    if (got != want) {
                        if (tie && got == clip(static_cast<int>(std::floor(exact[c])) + 1)) {
                            ++ties;
                        } else if (++mismatches < 5) {
                            ADD_FAILURE() << "Y " << v << " Cb " << b << " Cr " << r << " channel "
                                          << c << ": " << got << " != " << want;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_LT(ties, 100) << "only exact decimal ties may differ from the double rounding";
}

TEST(YCbCrPrimitive, KnownPixels) {
    struct Case {
        uint8_t in[3], out[3];
    } cases[] = {{{128, 128, 128}, {128, 128, 128}},
                 {{255, 128, 255}, {255, 164, 255}},
                 {{0, 128, 128}, {0, 0, 0}},
                 {{255, 128, 128}, {255, 255, 255}}};
    for (const Case& c : cases) {
        const uint8_t* planes[3] = {&c.in[0], &c.in[1], &c.in[2]};
        uint8_t out[3];
        ASSERT_EQ(rst_ipp_ycbcr_to_rgb_row(planes, 1, out, 3, 1), 1);
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
        EXPECT_EQ(out[2], c.out[2]);
    }
    const uint8_t* none[3] = {nullptr, nullptr, nullptr};
    uint8_t out[3];
    EXPECT_EQ(rst_ipp_ycbcr_to_rgb_row(none, 1, out, 3, 1), 0);
}

} // namespace
