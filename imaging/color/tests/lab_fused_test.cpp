// The fused 8-bit sRGB to L*a*b* conversion against the chain of four
// transformers it replaces, kept here as the reference: every one of the
// 2^24 RGB colours, with every kernel the processor can run. And the matrix
// kernels against the double matrix transformers whose arithmetic they keep.
#include "imaging/color/color_attributes.h"
#include "imaging/color/ct_matrix.h"
#include "imaging/color/ct_srgb_to_lab8.h"
#include "imaging/color/lab_conversion.h"
#include "imaging/color/lab_kernels.h"
#include "imaging/color/reverse_channel.h"
#include "imaging/color/reverse_channel_kernels.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "tests/support/portable_switch.h"
#include "tests/support/raster_rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

const double kD50[3] = {0.9642, 1.0, 0.8249};
const double kD65[3] = {0.95047, 1.0, 1.08883};

std::vector<const RstLabKernels*> all_kernels() {
    std::vector<const RstLabKernels*> k{&rst_lab_portable_kernels()};
    for (const RstLabKernels* s : {rst_lab_sse2_kernels(), rst_lab_avx2_kernels()}) {
        if (s) {
            k.push_back(s);
        } else {
            std::printf("kernels not run here: the processor lacks them\n");
        }
    }
    return k;
}

// The chain, stage after stage, as the nodes of the chain apply it. The
// 16-bit lines between the stages are the caller's, kept from call to call:
// filling two new ones for every plane of the exhaustive check cost a tenth
// of its time under AddressSanitizer.
struct ChainLines {
    std::vector<uint16_t> a, b;
};

void run_chain(const CtTransformerList& list, const uint8_t* rgb, uint8_t* lab, uint32_t n,
               ChainLines& lines) {
    lines.a.resize(size_t(n) * 3);
    lines.b.resize(size_t(n) * 3);
    list[0]->transform_converting(rgb, lines.a.data(), n);
    list[1]->transform_converting(lines.a.data(), lines.b.data(), n);
    list[2]->transform_converting(lines.b.data(), lines.a.data(), n);
    list[3]->transform_converting(lines.a.data(), lab, n);
}

struct Setting {
    const char* name;
    const RstLabEncoding* encoding;
    const double* white;
    bool every_kernel; // else only the processor's choice
};

const Setting kSettings[] = {
    {"ItuD50", &rst_default_lab_encoding, kD50, true},
    {"IccD50", &rst_icc_lab_encoding, kD50, false},
    {"ItuD65", &rst_default_lab_encoding, kD65, false},
};

// Every setting's 2^24 colours in parts of a quarter of the blue values each,
// which ctest runs side by side; together the parts check every colour with
// every kernel of their setting, and each part computes the chain once for
// all of them.
constexpr int kBlueParts = 4;
constexpr int kBluesPerPart = 256 / kBlueParts;

class FusedSrgbToLabEveryRgbColour : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(FusedSrgbToLabEveryRgbColour, GivesTheChainsBytes) {
    const Setting& s = kSettings[std::get<0>(GetParam())];
    const int first_blue = std::get<1>(GetParam()) * kBluesPerPart;
    const RstColorAttributes rgb8(8, 3, 0);
    // One plane of 2^16 colours per blue value.
    constexpr uint32_t kPlane = 1u << 16;
    std::vector<uint8_t> rgb(kPlane * 3), want(kPlane * 3), got(kPlane * 3);
    ChainLines lines;
    CtTransformerList list = rst_srgb_to_lab_transformers(rgb8, *s.encoding, s.white);
    ASSERT_EQ(list.size(), 4u);
    std::vector<std::unique_ptr<CtSRGBToLab8>> fused;
    if (s.every_kernel) {
        for (const RstLabKernels* k : all_kernels()) {
            fused.emplace_back(CtSRGBToLab8::create(list, k));
        }
    } else {
        fused.emplace_back(CtSRGBToLab8::create(list));
    }
    for (auto& f : fused) {
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->shares_lightness_table());
    }
    for (uint32_t i = 0; i < kPlane; ++i) {
        rgb[3 * i] = uint8_t(i & 0xFF);
        rgb[3 * i + 1] = uint8_t(i >> 8);
    }
    std::vector<size_t> differing(fused.size(), 0);
    for (int blue = first_blue; blue < first_blue + kBluesPerPart; ++blue) {
        for (uint32_t i = 0; i < kPlane; ++i) {
            rgb[3 * i + 2] = uint8_t(blue);
        }
        run_chain(list, rgb.data(), want.data(), kPlane, lines);
        for (size_t k = 0; k < fused.size(); ++k) {
            fused[k]->transform_converting(rgb.data(), got.data(), kPlane);
            if (got == want) {
                continue;
            }
            for (uint32_t i = 0; i < kPlane * 3; ++i) {
                if (got[i] != want[i] && differing[k]++ == 0) {
                    ADD_FAILURE() << fused[k]->kernels().name << ": RGB (" << int(rgb[i / 3 * 3])
                                  << ", " << int(rgb[i / 3 * 3 + 1]) << ", " << blue << ") sample "
                                  << i % 3 << " is " << int(got[i]) << ", the chain gives "
                                  << int(want[i]);
                }
            }
        }
    }
    for (size_t k = 0; k < fused.size(); ++k) {
        EXPECT_EQ(differing[k], 0u) << fused[k]->kernels().name;
    }
}

INSTANTIATE_TEST_SUITE_P(Blues, FusedSrgbToLabEveryRgbColour,
                         ::testing::Combine(::testing::Range(0, int(std::size(kSettings))),
                                            ::testing::Range(0, kBlueParts)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             const int first = std::get<1>(info.param) * kBluesPerPart;
                             return std::string(kSettings[std::get<0>(info.param)].name) + "Blue" +
                                    std::to_string(first) + "To" +
                                    std::to_string(first + kBluesPerPart - 1);
                         });

// The kernels keep the double transformers' arithmetic for any matrix:
// negative and large coefficients, sums clipped at both ends, and line
// lengths that leave every possible tail after the vector steps.
TEST(LabMatrixKernels, MatchTheDoubleMatrixTransformers) {
    struct Case {
        const char* name;
        double m[16]; // 4x4 affine or the upper 3x3 for a linear matrix
        bool affine;
        bool to_8bit;
    };
    const Case cases[] = {
        {"XYZ-like, linear 16 to 16",
         {0.449680, 0.411317, 0.139003, 0, 0.217948, 0.712400, 0.069651, 0, 0.017804, 0.109894,
          0.872302, 0, 0, 0, 0, 1},
         false,
         false},
        {"inverse-like with negatives, linear 16 to 16",
         {3.240810, -1.537307, -0.498586, 0, -0.969244, 1.875967, 0.041555, 0, 0.055638, -0.204007,
          1.057126, 0, 0, 0, 0, 1},
         false,
         false},
        {"Lab-like, affine 16 to 8",
         {0, 1.16, 0, -0.16, 2.941176, -2.941176, 0, 0.501961, 0, 1, -1, 0.376471, 0, 0, 0, 1},
         true,
         true},
        {"offsets past both ends, affine 16 to 8",
         {0.5, 0.25, 0.25, -0.4, -1.0, 0.0, 2.0, 0.3, 0.1, 0.1, 0.1, 1.2, 0, 0, 0, 1},
         true,
         true},
    };
    // Samples at and near the ends and between.
    const int32_t samples[] = {0, 1, 2, 255, 256, 32767, 32768, 40000, 65279, 65534, 65535};
    const size_t count = std::size(samples);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        using U16 = UIntNBit<16>;
        using U8 = UIntNBit<8>;
        std::unique_ptr<ColorTransformer> t;
        RstLabMatrix3 m{};
        if (c.affine) {
            RstDoubleMatrix full(4, 4, c.m, true);
            auto* a = new CtMatrixAffineMToN<U16, U8, 3, 3, double>(full);
            t.reset(a);
            for (int j = 0; j < 3; ++j) {
                for (int k = 0; k < 3; ++k) {
                    m.c[j][k] = a->coefficients().at(j, k);
                }
                m.offset[j] = full.at(j, 3) * 255.0;
            }
            m.max = 255;
        } else {
            const double v[9] = {c.m[0], c.m[1], c.m[2], c.m[4], c.m[5],
                                 c.m[6], c.m[8], c.m[9], c.m[10]};
            auto* l =
                new CtMatrixLinearMToN<U16, U16, 3, 3, double>(RstDoubleMatrix(3, 3, v, false));
            t.reset(l);
            for (int j = 0; j < 3; ++j) {
                for (int k = 0; k < 3; ++k) {
                    m.c[j][k] = l->coefficients().at(j, k);
                }
            }
            m.max = 65535;
        }
        // Every triple of the samples, as one line.
        std::vector<uint16_t> line;
        std::vector<int32_t> planes[3];
        for (size_t i = 0; i < count * count * count; ++i) {
            const int32_t x[3] = {samples[i % count], samples[i / count % count],
                                  samples[i / count / count]};
            for (int k = 0; k < 3; ++k) {
                line.push_back(uint16_t(x[k]));
                planes[k].push_back(x[k]);
            }
        }
        const size_t pixels = planes[0].size();
        std::vector<uint8_t> want_bytes(pixels * 3 * 2);
        t->transform_converting(line.data(), want_bytes.data(), uint32_t(pixels));
        auto want = [&](size_t i, int j) {
            return c.to_8bit ? int(want_bytes[i * 3 + size_t(j)])
                             : int(reinterpret_cast<const uint16_t*>(
                                   want_bytes.data())[i * 3 + size_t(j)]);
        };
        for (const RstLabKernels* k : all_kernels()) {
            SCOPED_TRACE(k->name);
            // Lengths 0..9 from every start, then the whole line in place.
            for (size_t start = 0; start + 9 <= pixels; start += 97) {
                for (size_t n = 0; n <= 9; ++n) {
                    std::vector<int32_t> out[3];
                    for (auto& o : out) {
                        o.assign(n + 1, -7);
                    }
                    const int32_t* in[3] = {planes[0].data() + start, planes[1].data() + start,
                                            planes[2].data() + start};
                    int32_t* const o[3] = {out[0].data(), out[1].data(), out[2].data()};
                    k->matrix3(m, in, o, n);
                    for (size_t i = 0; i < n; ++i) {
                        for (int j = 0; j < 3; ++j) {
                            ASSERT_EQ(out[j][i], want(start + i, j))
                                << "pixel " << start + i << " of length " << n;
                        }
                    }
                    for (int j = 0; j < 3; ++j) {
                        EXPECT_EQ(out[j][n], -7) << "written past the end, length " << n;
                    }
                }
            }
            std::vector<int32_t> p[3] = {planes[0], planes[1], planes[2]};
            int32_t* const io[3] = {p[0].data(), p[1].data(), p[2].data()};
            k->matrix3(m, io, io, pixels);
            for (size_t i = 0; i < pixels; ++i) {
                for (int j = 0; j < 3; ++j) {
                    ASSERT_EQ(p[j][i], want(i, j)) << "in place, pixel " << i;
                }
            }
        }
    }
}

int chain_length(RstRoot* node, RstRoot* input) {
    int n = 0;
    while (node && node != input) {
        ++n;
        node = node->inputs().empty() ? nullptr : node->inputs().front();
    }
    return n;
}

// The node: 8-bit RGB gets one fused node whose lines are the chain's; 16-bit
// RGB keeps the chain of four nodes.
TEST(FusedSrgbToLab, EightBitRgbIsOneNodeSixteenBitAChain) {
    std::vector<uint8_t> line;
    for (int i = 0; i < 301; ++i) { // a width that leaves a tail after 256
        line.insert(line.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 5)});
    }
    const int width = int(line.size() / 3);
    auto* r =
        TestLinesReader::create(RstHeader(width, 2, 8, 3, rst_color_type_rgb()), {line, line});
    RstRoot* lab = RstTransformColorTo::create(r, rst_color_type_itulab());
    ASSERT_NE(lab, nullptr);
    ASSERT_NE(dynamic_cast<RstTransformColorSRGBToITULAB*>(lab), nullptr);
    EXPECT_EQ(chain_length(lab, r), 1);
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(lab));
    lab->end();
    CtTransformerList list =
        rst_srgb_to_lab_transformers(RstColorAttributes(8, 3, 0), rst_default_lab_encoding, kD50);
    std::vector<uint8_t> want(line.size());
    ChainLines chain_lines;
    run_chain(list, line.data(), want.data(), uint32_t(width), chain_lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], want);
    EXPECT_EQ(lines[1], want);

    auto* r16 = TestLinesReader::create(RstHeader(1, 1, 16, 3, rst_color_type_rgb()),
                                        {std::vector<uint8_t>(6, 0x80)});
    RstRoot* lab16 = RstTransformColorTo::create(r16, rst_color_type_itulab());
    ASSERT_NE(lab16, nullptr);
    EXPECT_EQ(chain_length(lab16, r16), 4);
    lab16->end();
}

// A list that is not the 8-bit chain is refused, so that it keeps its nodes.
TEST(FusedSrgbToLab, RefusesOtherLists) {
    CtTransformerList sixteen =
        rst_srgb_to_lab_transformers(RstColorAttributes(16, 3, 0), rst_default_lab_encoding, kD50);
    ASSERT_EQ(sixteen.size(), 4u);
    EXPECT_EQ(CtSRGBToLab8::create(sixteen), nullptr);
    CtTransformerList inverse =
        rst_lab_to_srgb_transformers(RstColorAttributes(8, 3, 0), rst_default_lab_encoding, kD50);
    ASSERT_EQ(inverse.size(), 4u);
    EXPECT_EQ(CtSRGBToLab8::create(inverse), nullptr);
    CtTransformerList eight =
        rst_srgb_to_lab_transformers(RstColorAttributes(8, 3, 0), rst_default_lab_encoding, kD50);
    EXPECT_EQ(CtSRGBToLab8::create(CtTransformerList(eight.begin(), eight.begin() + 3)), nullptr);
}

// The conversion runs the processor's best kernels unless the switch holds it
// to the portable ones; the kernels it runs were chosen so.
TEST(LabMatrixKernels, ChosenSetFollowsProcessorAndSwitch) {
    const RstLabKernels* best = rst_lab_avx2_kernels()   ? rst_lab_avx2_kernels()
                                : rst_lab_sse2_kernels() ? rst_lab_sse2_kernels()
                                                         : &rst_lab_portable_kernels();
    kv::test::for_each_portable_switch("RST_COLOR_PORTABLE", [&](bool forced) {
        EXPECT_EQ(&rst_lab_choose_kernels(), forced ? &rst_lab_portable_kernels() : best)
            << rst_lab_choose_kernels().name;
    });
    EXPECT_EQ(&rst_lab_kernels(), &rst_lab_choose_kernels()) << rst_lab_kernels().name;
}

// Run by the next test, once held to the portable kernels and once not: RGB
// pages turned into L*a*b* and into BGR.
TEST(LabMatrixKernels, PagesChild) {
    if (kv::test::portable_child_output().empty()) {
        GTEST_SKIP() << "run by PortableSwitchKeepsThePagesBytes";
    }
    std::vector<uint8_t> bytes;
    for (int width : {301, 1000}) {
        const kv::test::Raster page = kv::test::make_raster_page(width, 40, 3, 11);
        RstNodePtr lab(
            RstTransformColorTo::create(kv::test::raster_reader(page), rst_color_type_itulab()));
        ASSERT_TRUE(lab);
        const kv::test::Raster l = kv::test::drain(lab.get());
        bytes.insert(bytes.end(), l.bytes.begin(), l.bytes.end());
        RstNodePtr bgr(RstReverseChannel3UInt8::create(kv::test::raster_reader(page)));
        ASSERT_TRUE(bgr);
        const kv::test::Raster b = kv::test::drain(bgr.get());
        bytes.insert(bytes.end(), b.bytes.begin(), b.bytes.end());
    }
    std::string kernels = rst_lab_kernels().name;
    if (rst_swap_rgb24_choose_kernel() != rst_swap_rgb24_scalar) {
        kernels += " and a vector swap";
    }
    kv::test::write_portable_child_output(kernels, bytes);
}

TEST(LabMatrixKernels, PortableSwitchKeepsThePagesBytes) {
    kv::test::expect_same_bytes_held_portable("LabMatrixKernels.PagesChild");
}

} // namespace
