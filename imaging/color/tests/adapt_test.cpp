/*
 * Checks chromatic adaptation numerically: the matrix built from primaries and a white, the
 * mapping between white points, the affine form that black points bring, and the chromaticity of
 * an XYZ value. An adaptation is set up with assign() before matrix() is read.
 */
#include "imaging/color/chromatic_adaptation.h"

#include <gtest/gtest.h>

namespace {

const double kD65[3] = {0.95045, 1.0, 1.08892};
const double kD50[3] = {0.9642, 1.0, 0.8249};

TEST(ChromaticAdaptation, ConeMatrixOfSrgbPrimaries) {
    RstAdaptationPrimaries srgb{{0.64, 0.33, 0.30, 0.60, 0.15, 0.06}};
    RstDoubleMatrix m = RstChromaticAdaptation::cone_matrix(kD65, srgb);
    const double expected[9] = {3.240810, -1.537307, -0.498586, -0.969244, 1.875967,
                                0.041555, 0.055638,  -0.204007, 1.057126};
    // The expected coefficients are rounded to six decimals, so the tolerance is half a unit in
    // the last place.
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(m.values()[k], expected[k], 5e-7) << k;
    }
}

TEST(ChromaticAdaptation, WhitesMapAndScale) {
    struct Case {
        const double* src;
        double factor;
    } cases[] = {{kD65, 1.0}, {kD50, 2.0}};
    for (const Case& c : cases) {
        // Scaling a white keeps its chromaticity, so the three cone responses grow alike and the
        // result is the factor times the identity: 2 on the diagonal for the second case.
        double dst[3] = {c.src[0] * c.factor, c.src[1] * c.factor, c.src[2] * c.factor};
        RstChromaticAdaptation a;
        a.assign(RstWhiteBlackPoint(c.src), RstWhiteBlackPoint(dst),
                 rst_default_adaptation_primaries());
        RstDoubleMatrix m = a.matrix();
        ASSERT_EQ(m.rows(), 3);
        EXPECT_FALSE(m.affine());
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(m.at(i, j), i == j ? c.factor : 0.0, 1e-12);
            }
        }
    }
    // D65 to D50 takes the one white to the other.
    RstChromaticAdaptation a;
    a.assign(RstWhiteBlackPoint(kD65), RstWhiteBlackPoint(kD50),
             rst_default_adaptation_primaries());
    RstDoubleMatrix m = a.matrix();
    for (int i = 0; i < 3; ++i) {
        double y = m.at(i, 0) * kD65[0] + m.at(i, 1) * kD65[1] + m.at(i, 2) * kD65[2];
        EXPECT_NEAR(y, kD50[i], 1e-12);
    }
}

TEST(ChromaticAdaptation, BlackPointsGiveAnAffineMap) {
    const double bs[3] = {0.01, 0.012, 0.013};
    const double bd[3] = {0.02, 0.021, 0.018};
    RstChromaticAdaptation a;
    a.assign(RstWhiteBlackPoint(kD65, bs), RstWhiteBlackPoint(kD50, bd),
             rst_default_adaptation_primaries());
    RstDoubleMatrix m = a.matrix();
    ASSERT_EQ(m.rows(), 4);
    ASSERT_EQ(m.cols(), 4);
    EXPECT_TRUE(m.affine());
    for (int i = 0; i < 3; ++i) {
        // Both sums start from the translation in column 3, because the points count as (X, Y, Z,
        // 1).
        double black = m.at(i, 3), white = m.at(i, 3);
        for (int j = 0; j < 3; ++j) {
            black += m.at(i, j) * bs[j];
            white += m.at(i, j) * kD65[j];
        }
        EXPECT_NEAR(black, bd[i], 1e-12);
        EXPECT_NEAR(white, kD50[i], 1e-12);
    }
    // The last row is zero throughout, (3, 3) included, so the matrix does not carry the usual 0 0
    // 0 1; affine() tells the form.
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(m.at(3, j), 0.0);
    }
}

TEST(ChromaticAdaptation, Chromaticity) {
    RstChromaticity c;
    c.set(0.9505, 1.0, 1.089);
    // The sum is 0.9505 + 1 + 1.089 = 3.0395, so x = 0.9505 / 3.0395 = 0.3127 and y = 1 / 3.0395 =
    // 0.3290.
    EXPECT_NEAR(c.x, 0.3127, 1e-4);
    EXPECT_NEAR(c.y, 0.3290, 1e-4);
}

} // namespace
