/*
 * Checks the conversions between RGB and Lab on three levels: the matrices behind them, single
 * pixels with known answers, and round trips with error bounds. The conversion tests feed fixed
 * lines through a TestLinesReader, stack nodes on it, pull the output with read_all_lines and then
 * end the outermost node. Where a create is refused, the input stays with the test, which ends
 * that reader itself. The later tests also cover the choice between table and direct chain, the
 * refusal codes, and the L* inversion done by RstConvertLabToiLab.
 */
#include "imaging/color/lab_conversion.h"
#include "imaging/color/srgb_matrix.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color_mdlut_linear.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

const double kD50[3] = {0.9642, 1.0, 0.8249};

// Compares the elements row by row with want. The size check must come first, since the loop
// indexes m.values() by want's length. ASSERT_EQ needs a void function and leaves only this
// helper, so the calling test goes on after a mismatch.
void expect_rows(const RstDoubleMatrix& m, std::vector<double> want, double tolerance) {
    ASSERT_EQ(size_t(m.rows() * m.cols()), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(m.values()[k], want[k], tolerance) << "element " << k;
    }
}

TEST(LabMatrices, RowsToSixPlaces) {
    // The tolerance is half a unit in the last decimal given: 5e-7 for six places, 5e-8 for the
    // seven-place rows below.
    expect_rows(rst_xyz_to_rgb_matrix(rst_srgb_primaries(), rst_white_d65),
                {3.240810, -1.537307, -0.498586, -0.969244, 1.875967, 0.041555, 0.055638, -0.204007,
                 1.057126},
                5e-7);
    expect_rows(rst_srgb_to_xyz_matrix(),
                {0.4124112, 0.3575843, 0.1804545, 0.2126495, 0.7151687, 0.0721818, 0.0193318,
                 0.1191948, 0.9503934},
                5e-8);
    RstDoubleMatrix p = rst_srgb_to_white_relative_matrix(kD50);
    expect_rows(
        p,
        {0.449680, 0.411317, 0.139003, 0.217948, 0.712400, 0.069651, 0.017804, 0.109894, 0.872302},
        5e-7);
    // Each row sums to 1 because RGB white (1, 1, 1) has to land on (1, 1, 1) relative to the
    // white point. Equal values on all three axes are what make a* and b* vanish for neutral
    // colours.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.at(i, 0) + p.at(i, 1) + p.at(i, 2), 1.0, 1e-12);
    }
    // The product takes f(X), f(Y), f(Z) and 1 straight to encoded samples in 0..1. Its a* row is
    // 500 / 170 = 2.941176 with offset 128 / 255 = 0.501961, its b* row 200 / 200 = 1 with offset
    // 96 / 255 = 0.376471.
    RstDoubleMatrix itu = rst_lab_encode_matrix(rst_default_lab_encoding) * rst_lab_from_f_matrix();
    expect_rows(
        itu, {0, 1.16, 0, -0.16, 2.941176, -2.941176, 0, 0.501961, 0, 1, -1, 0.376471, 0, 0, 0, 1},
        5e-7);
    // Here a* and b* both span 255 units, so the factors become 500 / 255 = 1.960784 and 200 / 255
    // = 0.784314, and both offsets are 128 / 255.
    RstDoubleMatrix icc = rst_lab_encode_matrix(rst_icc_lab_encoding) * rst_lab_from_f_matrix();
    expect_rows(icc,
                {0, 1.16, 0, -0.16, 1.960784, -1.960784, 0, 0.501961, 0, 0.784314, -0.784314,
                 0.501961, 0, 0, 0, 1},
                5e-7);
}

// Returns the first output line, or an empty vector if there was none. The node must be a non-null
// RstRead. It is ended here, so callers read its header beforehand and don't end it again.
std::vector<uint8_t> run_one(RstRoot* node) {
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(node));
    node->end();
    return lines.empty() ? std::vector<uint8_t>{} : lines[0];
}

TEST(LabConversion, WhiteBlackAndGrayToItuLab) {
    auto* r = TestLinesReader::create(RstHeader(3, 1, 8, 3, rst_color_type_rgb()),
                                      {{255, 255, 255, 0, 0, 0, 128, 128, 128}});
    RstRoot* lab = RstTransformColorTo::create(r, rst_color_type_itulab());
    ASSERT_NE(lab, nullptr);
    RstHeader h(*lab);
    EXPECT_EQ(h.color_type, rst_color_type_itulab());
    EXPECT_EQ(h.bits, 8);
    std::vector<uint8_t> v = run_one(lab);
    ASSERT_EQ(v.size(), 9u);
    // Neutral pixels sit at a* = 128 and b* = 96, the encoded zeros. For gray 128 a 2.2 power
    // gives (128 / 255)^2.2 = 0.2195, whose cube root is 0.603; 1.16 * 0.603 - 0.16 = 0.54, and
    // times 255 that rounds to 138.
    const int want[9] = {255, 128, 96, 0, 128, 96, 138, 128, 96};
    for (int k = 0; k < 9; ++k) {
        // L* has to match exactly; a* and b* may be one step off through rounding.
        EXPECT_NEAR(v[k], want[k], k % 3 == 0 ? 0 : 1) << k;
    }
}

TEST(LabConversion, SixteenBitRgbGivesEightBitLab) {
    // Two pixels of three 16-bit samples make 12 bytes. Every sample is 0xFFFF or 0, so the result
    // doesn't depend on byte order.
    auto* r = TestLinesReader::create(RstHeader(2, 1, 16, 3, rst_color_type_rgb()),
                                      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}});
    RstRoot* lab = RstTransformColorTo::create(r, rst_color_type_itulab());
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(RstHeader(*lab).bits, 8);
    std::vector<uint8_t> v = run_one(lab);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], 255);
    EXPECT_NEAR(v[1], 128, 1);
    EXPECT_NEAR(v[2], 96, 1);
    EXPECT_EQ(v[3], 0);
}

TEST(LabConversion, RoundTripThroughItuLabStaysWithinBound) {
    // Every 8th value on each axis, plus the top.
    std::vector<uint8_t> line;
    std::vector<int> axis;
    for (int v = 0; v < 256; v += 8) {
        axis.push_back(v);
    }
    // The loop stops at 248, so 255 is added without a duplicate. That makes 33 values per axis
    // and 33^3 = 35937 pixels, all in one line.
    axis.push_back(255);
    for (int r : axis) {
        for (int g : axis) {
            for (int b : axis) {
                line.insert(line.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
            }
        }
    }
    const int width = int(line.size() / 3);
    const RstHeader rgb(width, 1, 8, 3, rst_color_type_rgb());
    // The forward samples, to tell colours the encoding holds from those it
    // clips (its a* spans -85..85 and b* -75..125; saturated blues, greens
    // and magentas of sRGB lie outside).
    RstRoot* fwd =
        RstTransformColorTo::create(TestLinesReader::create(rgb, {line}), rst_color_type_itulab());
    std::vector<uint8_t> lab = run_one(fwd);
    auto* src = TestLinesReader::create(rgb, {line});
    RstRoot* back = RstTransformColorTo::create(
        RstTransformColorTo::create(src, rst_color_type_itulab()), rst_color_type_rgb());
    ASSERT_NE(back, nullptr);
    // ITU Lab to RGB is the table-driven node over the engine.
    EXPECT_NE((dynamic_cast<RstReadTamvirCreator<MDLUTLinearCreator_, MDLUTLinearArg_>*>(back)),
              nullptr);
    std::vector<uint8_t> out = run_one(back);
    ASSERT_EQ(out.size(), line.size());
    int worst_held = 0, worst_all = 0, held = 0;
    double total_held = 0;
    for (int p = 0; p < width; ++p) {
        // A byte at either end of the a* or b* range counts as clipped. A colour that falls
        // exactly on the limit is counted too, which only makes the held set smaller.
        bool clipped = lab[3 * p + 1] == 0 || lab[3 * p + 1] == 255 || lab[3 * p + 2] == 0 ||
                       lab[3 * p + 2] == 255;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(out[3 * p + c]) - int(line[3 * p + c]));
            worst_all = std::max(worst_all, d);
            if (!clipped) {
                worst_held = std::max(worst_held, d);
                total_held += d;
            }
        }
        held += clipped ? 0 : 1;
    }
    // Measured bounds for colours the encoding holds: 50 steps in the worst
    // channel, 2.1 on average. The worst cases are channels near 0 beside
    // bright ones (0, 240, 255): the 1/2.2 power curve magnifies the 8-bit
    // Lab quantisation there (the direct chain alone gives 23), and the
    // 17-point table interpolates across that steep part. Colours outside the
    // encoding's a*/b* range come back up to 103 steps off.
    EXPECT_GT(held, width * 9 / 10);
    // The check on held comes first because the bounds below would mean little if few colours
    // counted. With 35937 pixels, more than 32343 must be held.
    EXPECT_LE(worst_held, 50);
    // Each held colour adds three channel differences to the total, hence the factor 3.
    EXPECT_LE(total_held / (3.0 * held), 2.2);
    EXPECT_LE(worst_all, 103);
    std::printf("RGB -> ITU Lab -> RGB: colours held %d of %d, worst %d, mean %.3f; "
                "worst over all colours %d\n",
                held, width, worst_held, total_held / (3.0 * held), worst_all);
}

TEST(LabConversion, IccLabRoundTripAndLattice) {
    auto* src = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_rgb()),
                                        {{200, 100, 50, 255, 255, 255}});
    RstRoot* lab = RstTransformColorTo::create(src, rst_color_type_icclab());
    RstRoot* back = RstTransformColorTo::create(lab, rst_color_type_rgb());
    std::vector<uint8_t> out = run_one(back);
    const int want[6] = {200, 100, 50, 255, 255, 255};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(out[k], want[k], 3) << k;
    }

    // A colormapped Lab input gets the direct chain, not a table.
    RstHeader h(2, 1, 8, 3, rst_color_type_itulab());
    // Apart from the colormap this header equals that of the plain reader below, so the colormap
    // is what steers create to the direct node.
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    auto* mapped = TestLinesReader::create(h, {std::vector<uint8_t>(6, 0)});
    RstLabConversionArgs args{
        rst_default_lab_encoding, {kD50[0], kD50[1], kD50[2]}, rst_color_type_rgb()};
    RstRoot* direct = RstTransformColorByMDLUT<UIntNBit<8>, RstTransformColorMDLUTLinear>::create(
        mapped, &args, 17);
    EXPECT_NE(dynamic_cast<RstTransformColorITULABToSRGB*>(direct), nullptr);
    direct->end();

    // Each refusal is followed at once by its status check, before another create can replace the
    // status.
    QuietScope quiet;
    auto* plain = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_itulab()),
                                          {std::vector<uint8_t>(6, 0)});
    // Interpolation needs an interval between two grid points, so 0 or 1 points per axis can't
    // work. The same reader serves both tries, as a refused create doesn't use it up.
    for (unsigned n : {0u, 1u}) {
        EXPECT_EQ((RstTransformColorByMDLUT<UIntNBit<8>, RstTransformColorMDLUTLinear>::create(
                      plain, &args, n)),
                  nullptr);
        EXPECT_EQ(quiet.last_status(), -2);
    }
    plain->end();
    // The 16-bit input is turned down by both routes, each with its own code: -50 from the 8-bit
    // table, -3 from the direct node.
    auto* wide = TestLinesReader::create(RstHeader(2, 1, 16, 3, rst_color_type_itulab()),
                                         {std::vector<uint8_t>(12, 0)});
    EXPECT_EQ((RstTransformColorByMDLUT<UIntNBit<8>, RstTransformColorMDLUTLinear>::create(
                  wide, &args, 17)),
              nullptr);
    EXPECT_EQ(quiet.last_status(), -50);
    EXPECT_EQ(RstTransformColorITULABToSRGB::create(wide, &rst_default_lab_encoding, kD50,
                                                    rst_color_type_rgb()),
              nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    wide->end();
}

TEST(LabConversion, ILabTwiceIsTheIdentity) {
    std::vector<uint8_t> line = {0, 128, 96, 255, 1, 2, 77, 200, 10};
    // The header promises two lines of 9 bytes, but the second has only 8, so just the first may
    // come out.
    auto* src = TestLinesReader::create(RstHeader(3, 2, 8, 3, rst_color_type_itulab()),
                                        {line, std::vector<uint8_t>(8, 0)});
    RstRoot* once = RstConvertLabToiLab::create(src);
    ASSERT_NE(once, nullptr);
    RstRoot* twice = RstConvertLabToiLab::create(once);
    ASSERT_NE(twice, nullptr);
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(twice));
    ASSERT_EQ(lines.size(), 1u) << "a short line ends the output";
    EXPECT_EQ(lines[0], line);
    twice->end();
    // A single pass must really change the data, or the identity above would prove nothing. Only
    // L* turns into 255 - L*, as in 77 to 178; a* and b* pass through.
    auto* a = TestLinesReader::create(RstHeader(3, 1, 8, 3, rst_color_type_itulab()), {line});
    RstRoot* one = RstConvertLabToiLab::create(a);
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(one))[0],
              (std::vector<uint8_t>{255, 128, 96, 0, 1, 2, 178, 200, 10}));
    one->end();

    QuietScope quiet;
    EXPECT_EQ(RstConvertLabToiLab::create(nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    auto* rgb = TestLinesReader::create(RstHeader(3, 1, 8, 3, rst_color_type_rgb()), {line});
    EXPECT_EQ(RstConvertLabToiLab::create(rgb), nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    rgb->end();
}

} // namespace
