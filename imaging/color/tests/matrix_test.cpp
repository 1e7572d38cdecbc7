/*
 * Tests the double and fixed-point matrices used for colour conversion: products, determinants,
 * inverses and the step between 3x3 and 4x4 form. An inverse comes back as a pointer that the
 * caller owns, null where there is none, and determinant() as an optional. An inverse also
 * remembers the matrix it came from, so inverting it again gives that matrix exactly. The
 * fixed-point results are held against the double ones.
 */
#include "imaging/color/double_matrix.h"
#include "imaging/color/fixed_matrix.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Not symmetric, so swapped rows and columns show up, and well away from singular: its determinant
// is 9.4625.
const double kSkew[9] = {2.0, 1.0, 0.5, 0.25, 3.0, 1.0, 0.3, 0.7, 1.9};

TEST(DoubleMatrix, OrderedSummationKeepsSmallTerms) {
    const double row[3] = {1.0, 1e-16, 1e-16};
    const double col[3] = {1.0, 1.0, 1.0};
    RstDoubleMatrix r(1, 3, row, false);
    RstDoubleMatrix c(3, 1, col, false);
    RstDoubleMatrix p = r * c;
    ASSERT_EQ(p.rows(), 1);
    ASSERT_EQ(p.cols(), 1);
    // Added to 1.0 one at a time, each 1e-16 is lost, being under half the spacing of doubles
    // there (2.2e-16). Summed first they make 2e-16, enough to reach the next double.
    EXPECT_EQ(p.at(0, 0), 1.0000000000000002);
}

TEST(DoubleMatrix, InverseOfInverseGivesTheOriginalBitForBit) {
    RstDoubleMatrix m(3, 3, kSkew, false);
    std::unique_ptr<RstDoubleMatrix> inv(m.inverse());
    ASSERT_TRUE(inv);
    EXPECT_TRUE(inv->has_origin());
    std::unique_ptr<RstDoubleMatrix> back(inv->inverse());
    ASSERT_TRUE(back);
    for (int k = 0; k < 9; ++k) {
        // Exact equality is intended: recomputing from the rounded inverse could differ in the
        // last bits.
        EXPECT_EQ(back->values()[k], kSkew[k]) << k;
    }
    // The product with the inverse is the identity up to rounding.
    RstDoubleMatrix id = m * *inv;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(id.at(i, j), i == j ? 1.0 : 0.0, 1e-14);
        }
    }
    // Multiplying drops the origin: a second inverse is computed afresh.
    RstDoubleMatrix changed(*inv);
    // The factor is the identity, so no value changes, yet the origin must go: multiply can't
    // leave a stale one behind.
    changed.multiply(RstDoubleMatrix(3, 3, (const double[]){1, 0, 0, 0, 1, 0, 0, 0, 1}, false));
    EXPECT_FALSE(changed.has_origin());
}

TEST(DoubleMatrix, SingularNonSquareAndOtherSizesHaveNoInverse) {
    // The first two rows are equal, so the determinant is 0.
    const double twice[9] = {1, 2, 3, 1, 2, 3, 0, 1, 4};
    EXPECT_EQ(RstDoubleMatrix(3, 3, twice, false).inverse(), nullptr);
    EXPECT_EQ(RstDoubleMatrix(3, 4, false).inverse(), nullptr);
    const double two[4] = {2, 0, 0, 2};
    // Only 3x3 and 4x4 are served: a 2x2 or 5x5 gives none rather than
    // reading past its elements.
    EXPECT_EQ(RstDoubleMatrix(2, 2, two, false).inverse(), nullptr);
    EXPECT_FALSE(RstDoubleMatrix(2, 2, two, false).determinant().has_value());
    // Twice the identity has determinant 32 and could be inverted, so the refusals below come from
    // the size alone.
    RstDoubleMatrix five(5, 5, false);
    for (int i = 0; i < 5; ++i) {
        five.at(i, i) = 2.0;
    }
    EXPECT_EQ(five.inverse(), nullptr);
    EXPECT_FALSE(RstFixedMatrix(five).determinant().has_value());
    EXPECT_EQ(RstFixedMatrix(five).inverse(), nullptr);
}

TEST(DoubleMatrix, HomogeneousInverseNegatesTheOffsets) {
    RstDoubleMatrix m = RstDoubleMatrix(3, 3, kSkew, false).homogeneous();
    m.at(0, 3) = 0.1;
    m.at(1, 3) = -0.2;
    m.at(2, 3) = 0.3;
    // homogeneous() leaves the affine flag off, so it is set by hand once the offsets are in
    // column 3.
    m.set_affine(true);
    std::unique_ptr<RstDoubleMatrix> inv(m.inverse());
    ASSERT_TRUE(inv);
    EXPECT_TRUE(inv->affine());
    const double x[4] = {0.4, 0.5, 0.6, 1.0};
    for (int i = 0; i < 3; ++i) {
        // Applies m to x and then inv to the result, starting each sum with the offset, which
        // stands for a last coordinate of 1. It returns to x only if the inverse's offsets are
        // minus the inverted 3x3 part times m's offsets.
        double back = inv->at(i, 3);
        for (int k = 0; k < 3; ++k) {
            double y = m.at(k, 3);
            for (int l = 0; l < 3; ++l) {
                y += m.at(k, l) * x[l];
            }
            back += inv->at(i, k) * y;
        }
        EXPECT_NEAR(back, x[i], 1e-14);
    }
    EXPECT_EQ(inv->at(3, 0), 0.0);
    EXPECT_EQ(inv->at(3, 3), 1.0);
}

TEST(DoubleMatrix, IdentityHomogeneousAndReduced) {
    RstDoubleMatrix id(4, 4, false);
    for (int i = 0; i < 4; ++i) {
        id.at(i, i) = 1.0;
    }
    EXPECT_TRUE(id.is_identity());
    std::unique_ptr<RstDoubleMatrix> inv(
        RstDoubleMatrix(3, 3, (const double[]){1, 0, 0, 0, 1, 0, 0, 0, 1}, false).inverse());
    EXPECT_TRUE(inv->is_identity());
    // The identity test is exact, with no tolerance: even 1e-300 off the diagonal fails it.
    id.at(1, 2) = 1e-300;
    EXPECT_FALSE(id.is_identity());
    EXPECT_FALSE(RstDoubleMatrix(3, 4, false).is_identity());
    // An empty matrix has no element that could differ, so it counts as identity.
    EXPECT_TRUE(RstDoubleMatrix(0, 0, false).is_identity());

    RstDoubleMatrix m(3, 3, kSkew, true);
    RstDoubleMatrix h = m.homogeneous();
    EXPECT_EQ(h.rows(), 4);
    EXPECT_FALSE(h.affine());
    EXPECT_EQ(h.at(3, 3), 1.0);
    EXPECT_EQ(h.at(0, 3), 0.0);
    EXPECT_EQ(h.at(3, 0), 0.0);
    RstDoubleMatrix r = h.reduced();
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(r.values()[k], kSkew[k]);
    }
}

TEST(FixedMatrix, TruncatesAndInvertsThroughDoubles) {
    // Values carry 12 fraction bits: 0.299 * 4096 = 1224.7 is cut to 1224.
    EXPECT_EQ(rst_fixed_from_double(0.299), 1224);
    EXPECT_EQ(rst_fixed_from_double(-0.5), -2048);
    // The product -1 is shifted down by 12 bits, which rounds toward minus infinity; truncation
    // would give 0.
    EXPECT_EQ(rst_fixed_mul(-1, 1), -1) << "floor, not truncation";
    RstDoubleMatrix d(3, 3, kSkew, false);
    RstFixedMatrix f(d);
    ASSERT_TRUE(f.determinant().has_value());
    EXPECT_NEAR(rst_fixed_to_double(*f.determinant()), *d.determinant(), 0.01);
    std::unique_ptr<RstFixedMatrix> inv(f.inverse());
    ASSERT_TRUE(inv);
    std::unique_ptr<RstDoubleMatrix> dinv(d.inverse());
    for (int k = 0; k < 9; ++k) {
        // Allows two fixed-point steps of 1/4096, because the input coefficients were already
        // truncated before inversion.
        EXPECT_NEAR(rst_fixed_to_double(inv->values()[k]), dinv->values()[k], 2.0 / 4096);
    }
    std::unique_ptr<RstFixedMatrix> back(inv->inverse());
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(back->values()[k], f.values()[k]);
    }
    const double singular[9] = {1, 2, 3, 1, 2, 3, 0, 1, 4};
    EXPECT_EQ(RstFixedMatrix(RstDoubleMatrix(3, 3, singular, false)).inverse(), nullptr);
}

} // namespace
