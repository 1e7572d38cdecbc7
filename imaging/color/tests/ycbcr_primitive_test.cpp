#include "imaging/color/ipp_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "imaging/color/ycbcr_rgb_kernels.h"
#include "tests/support/portable_switch.h"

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

// Every vector kernel gives the table forms' bytes, planar, planar with
// chroma at half width and interleaved (in place and into another line):
// every Cb, Cr pair with several Y each, and rows of every length up to
// three steps and a tail, at random offsets.
TEST(YCbCrKernels, EveryKernelEqualsTheTableForms) {
    std::vector<const RstYCbCrKernels*> kernels;
    for (const RstYCbCrKernels* k : {rst_ycbcr_avx2_kernels(), rst_ycbcr_ssse3_kernels()}) {
        if (k) {
            kernels.push_back(k);
        }
    }
    if (kernels.empty()) {
        GTEST_SKIP() << "no vector kernel on this processor";
    }
    constexpr size_t n = 256 * 256;
    std::vector<uint8_t> y(n), cb(n), cr(n);
    for (size_t i = 0; i < n; ++i) {
        cb[i] = uint8_t(i >> 8);
        cr[i] = uint8_t(i);
        y[i] = uint8_t(i * 7 + (i >> 8));
    }
    auto interleave = [&](size_t at, size_t len) {
        std::vector<uint8_t> ycc(3 * len + 1, 0x5A);
        for (size_t i = 0; i < len; ++i) {
            ycc[3 * i] = y[at + i];
            ycc[3 * i + 1] = cb[at + i];
            ycc[3 * i + 2] = cr[at + i];
        }
        return ycc;
    };
    for (const RstYCbCrKernels* k : kernels) {
        std::vector<uint8_t> want(3 * n), got(3 * n);
        for (int shift = 0; shift < 256; shift += 85) {
            for (uint8_t& v : y) {
                v = uint8_t(v + shift);
            }
            rst_ycbcr_to_rgb_portable(y.data(), cb.data(), cr.data(), want.data(), n);
            k->planar(y.data(), cb.data(), cr.data(), got.data(), n);
            ASSERT_EQ(got, want) << k->name << " planar, Y shifted by " << shift;
            std::vector<uint8_t> ycc = interleave(0, n);
            k->interleaved(ycc.data(), ycc.data(), n);
            ycc.pop_back();
            ASSERT_EQ(ycc, want) << k->name << " in place, Y shifted by " << shift;
            // Every chroma pair of the planes again, each serving two pixels.
            rst_ycbcr_h2_to_rgb_portable(y.data(), cb.data(), cr.data(), want.data(), n);
            k->planar_h2(y.data(), cb.data(), cr.data(), got.data(), n);
            ASSERT_EQ(got, want) << k->name << " half-width chroma, Y shifted by " << shift;
        }
        std::mt19937 random(5);
        for (size_t len = 0; len <= 50; ++len) {
            const size_t at = random() % (n - len);
            std::vector<uint8_t> w(3 * len + 1, 0xA5), g(3 * len + 1, 0xA5);
            rst_ycbcr_to_rgb_portable(&y[at], &cb[at], &cr[at], w.data(), len);
            k->planar(&y[at], &cb[at], &cr[at], g.data(), len);
            ASSERT_EQ(g, w) << k->name << " planar, " << len << " pixels from " << at;
            const std::vector<uint8_t> ycc = interleave(at, len);
            std::fill(g.begin(), g.end(), 0xA5);
            k->interleaved(ycc.data(), g.data(), len);
            ASSERT_EQ(g, w) << k->name << " interleaved, " << len << " pixels from " << at;
            std::fill(w.begin(), w.end(), 0xA5);
            rst_ycbcr_interleaved_to_rgb_portable(ycc.data(), w.data(), len);
            ASSERT_EQ(g, w) << "the interleaved table form, " << len << " pixels from " << at;
            // Half-width chroma is the planar form over replicated chroma.
            std::vector<uint8_t> cb2(len), cr2(len);
            for (size_t i = 0; i < len; ++i) {
                cb2[i] = cb[at + i / 2];
                cr2[i] = cr[at + i / 2];
            }
            rst_ycbcr_to_rgb_portable(&y[at], cb2.data(), cr2.data(), w.data(), len);
            std::fill(g.begin(), g.end(), 0xA5);
            rst_ycbcr_h2_to_rgb_portable(&y[at], &cb[at], &cr[at], g.data(), len);
            ASSERT_EQ(g, w) << "the half-width table form, " << len << " pixels from " << at;
            std::fill(g.begin(), g.end(), 0xA5);
            k->planar_h2(&y[at], &cb[at], &cr[at], g.data(), len);
            ASSERT_EQ(g, w) << k->name << " half-width chroma, " << len << " pixels from " << at;
        }
    }
}

// The conversions run the processor's best kernels unless the switch holds
// them to the table forms.
TEST(YCbCrKernels, ChosenKernelsFollowProcessorAndSwitch) {
    const RstYCbCrKernels* avx2 = rst_ycbcr_avx2_kernels();
    const RstYCbCrKernels* ssse3 = rst_ycbcr_ssse3_kernels();
    const RstYCbCrKernels& best = avx2 ? *avx2 : ssse3 ? *ssse3 : rst_ycbcr_portable_kernels();
    kv::test::for_each_portable_switch("RST_COLOR_PORTABLE", [&](bool forced) {
        EXPECT_EQ(&rst_ycbcr_choose_kernels(), forced ? &rst_ycbcr_portable_kernels() : &best);
    });
}

} // namespace
