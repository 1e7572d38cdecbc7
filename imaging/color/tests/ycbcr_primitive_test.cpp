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
            // Every chroma pair of the planes again, each serving two pixels,
            // and the same through the offsets they leave.
            std::vector<uint8_t> offsets(rst_ycbcr_offsets_bytes(n));
            rst_ycbcr_h2_to_rgb_portable(y.data(), cb.data(), cr.data(), want.data(), n, nullptr);
            k->planar_h2(y.data(), cb.data(), cr.data(), got.data(), n, offsets.data());
            ASSERT_EQ(got, want) << k->name << " half-width chroma, Y shifted by " << shift;
            std::fill(got.begin(), got.end(), 0);
            k->with_offsets(y.data(), offsets.data(), got.data(), n);
            ASSERT_EQ(got, want) << k->name << " with the offsets left, Y shifted by " << shift;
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
            rst_ycbcr_h2_to_rgb_portable(&y[at], &cb[at], &cr[at], g.data(), len, nullptr);
            ASSERT_EQ(g, w) << "the half-width table form, " << len << " pixels from " << at;
            std::fill(g.begin(), g.end(), 0xA5);
            k->planar_h2(&y[at], &cb[at], &cr[at], g.data(), len, nullptr);
            ASSERT_EQ(g, w) << k->name << " half-width chroma, " << len << " pixels from " << at;
        }
    }
}

// A 4:2:0 picture as the JPEG decoder converts it: each chroma line's first
// line of Y through planar_h2, which leaves the offsets, the second (where
// there is one) through with_offsets. Every buffer is exactly as long as the
// row it holds, so that a read or write past it is caught.
std::vector<uint8_t> convert_420(const RstYCbCrKernels& k, const std::vector<uint8_t>& y,
                                 const std::vector<uint8_t>& cb, const std::vector<uint8_t>& cr,
                                 size_t width, size_t height) {
    const size_t cw = (width + 1) / 2;
    std::vector<uint8_t> rgb(3 * width * height), offsets;
    for (size_t line = 0; line < height; ++line) {
        std::vector<uint8_t> yl(y.begin() + long(line * width),
                                y.begin() + long((line + 1) * width));
        std::vector<uint8_t> out(3 * width);
        // A fresh buffer for each chroma line: the second line reads only
        // what the first one left.
        if (line % 2 == 0) {
            const std::vector<uint8_t> b(cb.begin() + long(line / 2 * cw),
                                         cb.begin() + long((line / 2 + 1) * cw));
            const std::vector<uint8_t> r(cr.begin() + long(line / 2 * cw),
                                         cr.begin() + long((line / 2 + 1) * cw));
            offsets.assign(rst_ycbcr_offsets_bytes(width), 0x5A);
            k.planar_h2(yl.data(), b.data(), r.data(), out.data(), width, offsets.data());
        } else {
            k.with_offsets(yl.data(), offsets.data(), out.data(), width);
        }
        std::copy(out.begin(), out.end(), rgb.begin() + long(3 * line * width));
    }
    return rgb;
}

// Every kernel set's two-line road gives the planar table form's bytes over
// chroma repeated across and down: every width from 1 to 64 (an odd width
// ends with a chroma sample that covers one pixel, and a partial group of 32
// from the vector forms' steps), odd heights (the last chroma line serves
// one line), Y and chroma of every value and the extremes of each channel's
// clipping. The offsets each form leaves are the portable form's, byte for
// byte, and positions past the row are left alone.
TEST(YCbCrKernels, HalfWidthChromaOverTwoLinesEqualsTheTableForm) {
    std::vector<const RstYCbCrKernels*> kernels{&rst_ycbcr_portable_kernels()};
    for (const RstYCbCrKernels* k : {rst_ycbcr_avx2_kernels(), rst_ycbcr_ssse3_kernels()}) {
        if (k) {
            kernels.push_back(k);
        }
    }
    std::mt19937 random(70);
    for (size_t width = 1; width <= 64; ++width) {
        for (size_t height : {1, 3, 5, 9}) {
            const size_t cw = (width + 1) / 2, ch = (height + 1) / 2;
            std::vector<uint8_t> y(width * height), cb(cw * ch), cr(cw * ch);
            for (uint8_t& v : y) {
                v = uint8_t(random());
            }
            for (size_t i = 0; i < cb.size(); ++i) {
                // Now and then a chroma pair at the far corners.
                const bool corner = random() % 4 == 0;
                cb[i] = corner ? uint8_t(random() % 2 ? 255 : 0) : uint8_t(random());
                cr[i] = corner ? uint8_t(random() % 2 ? 255 : 0) : uint8_t(random());
            }
            std::vector<uint8_t> full_cb(width * height), full_cr(width * height);
            for (size_t l = 0; l < height; ++l) {
                for (size_t x = 0; x < width; ++x) {
                    full_cb[l * width + x] = cb[l / 2 * cw + x / 2];
                    full_cr[l * width + x] = cr[l / 2 * cw + x / 2];
                }
            }
            std::vector<uint8_t> want(3 * width * height);
            rst_ycbcr_to_rgb_portable(y.data(), full_cb.data(), full_cr.data(), want.data(),
                                      width * height);
            std::vector<uint8_t> portable_offsets(rst_ycbcr_offsets_bytes(width), 0x5A);
            std::vector<uint8_t> rgb(3 * width);
            rst_ycbcr_h2_to_rgb_portable(y.data(), cb.data(), cr.data(), rgb.data(), width,
                                         portable_offsets.data());
            for (const RstYCbCrKernels* k : kernels) {
                SCOPED_TRACE(std::string(k->name) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                ASSERT_EQ(convert_420(*k, y, cb, cr, width, height), want);
                std::vector<uint8_t> offsets(rst_ycbcr_offsets_bytes(width), 0x5A);
                k->planar_h2(y.data(), cb.data(), cr.data(), rgb.data(), width, offsets.data());
                ASSERT_EQ(offsets, portable_offsets);
            }
            for (size_t at = width; at % 32; ++at) {
                for (size_t part = 0; part < 6; ++part) {
                    ASSERT_EQ(portable_offsets[at / 32 * 192 + 32 * part + at % 32], 0x5A)
                        << "written past the row at " << at;
                }
            }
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
