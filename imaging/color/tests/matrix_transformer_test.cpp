/*
 * Tests how a colour matrix becomes a pixel transformer and how that transformer is wrapped in a
 * reader node. The factory picks a class from the matrix's shape, its coefficients and the bit
 * depth; the tests check that choice, the rounding and clipping of samples, and the inverses. The
 * helpers mat, make and run build a matrix, turn it into a transformer and push int samples
 * through buffers of the right width. The node test covers what create accepts, what it refuses
 * and with which status.
 */
#include "imaging/color/color_attributes.h"
#include "imaging/color/ct_matrix.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color_matrix.h"
#include "imaging/core/color_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using T8 = UIntNBit<8>;
using T16 = UIntNBit<16>;

RstDoubleMatrix mat(int r, int c, std::vector<double> v, bool affine = false) {
    return RstDoubleMatrix(r, c, v.data(), affine);
}

// Runs whole pixels through t and returns the samples as ints. The buffers must match the
// transformer's sample width, hence the four branches: 8 bits use uint8_t, other depths uint16_t.
// Inputs must fit that type, as larger values would wrap when copied, and the length should be a
// multiple of the input channels, since leftover samples are dropped.
std::vector<int> run(ColorTransformer& t, std::vector<int> in) {
    int m = t.input_channels(), n = t.output_channels();
    size_t px = in.size() / m;
    std::vector<int> out(px * n);
    if (t.input_bits() == 8) {
        std::vector<uint8_t> b(in.begin(), in.end());
        if (t.output_bits() == 8) {
            std::vector<uint8_t> o(out.size());
            t.transform_converting(b.data(), o.data(), px);
            out.assign(o.begin(), o.end());
        } else {
            std::vector<uint16_t> o(out.size());
            t.transform_converting(b.data(), o.data(), px);
            out.assign(o.begin(), o.end());
        }
    } else {
        std::vector<uint16_t> b(in.begin(), in.end());
        if (t.output_bits() == 8) {
            std::vector<uint8_t> o(out.size());
            t.transform_converting(b.data(), o.data(), px);
            out.assign(o.begin(), o.end());
        } else {
            std::vector<uint16_t> o(out.size());
            t.transform_converting(b.data(), o.data(), px);
            out.assign(o.begin(), o.end());
        }
    }
    return out;
}

// channels is the number of input channels; the output count follows from the matrix. With to8 the
// output has 8 bits whatever the input depth. The result can be null, so tests that expect success
// check it or cast it first.
std::unique_ptr<ColorTransformer> make(int bits, int channels, const RstDoubleMatrix& m,
                                       bool to8 = false) {
    RstColorAttributes a(bits, channels, 0);
    return std::unique_ptr<ColorTransformer>(
        to8 ? RstTransformColorMatrix::create_transformer_to_8bit(a, m)
            : RstTransformColorMatrix::create_transformer(a, m));
}

TEST(MatrixTransformer, ClassChoice) {
    // The first row's 1.5 can push a sample past full scale, so this takes the general class
    // rather than the reducing one.
    auto t33 = make(8, 3, mat(3, 3, {1.5, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_NE((dynamic_cast<CtMatrixLinearMToN<T8, T8, 3, 3, RstFixed12>*>(t33.get())), nullptr);
    // Weights that are not negative and sum to at most 1 can't leave the sample range, which is
    // what the reducing classes rely on.
    auto t31 = make(8, 3, mat(1, 3, {0.2, 0.3, 0.5}));
    EXPECT_NE((dynamic_cast<CtReduceMatrixLinearMToN<T8, T8, 3, 1, RstFixed12>*>(t31.get())),
              nullptr);
    // At 16 bits the arithmetic type is double, where the 8-bit cases use 12-bit fixed point.
    auto t13 = make(16, 1, mat(3, 1, {1.0, 1.0, 1.0}));
    EXPECT_NE((dynamic_cast<CtReduceMatrixLinearMToN<T16, T16, 1, 3, double>*>(t13.get())),
              nullptr);
    // Four channels plus offsets need a 5x5 matrix: column 4 holds the offsets and the last row
    // stays 0, 0, 0, 0, 1. That extra row yields no channel, so the output count is 4.
    RstDoubleMatrix five(5, 5, true);
    for (int i = 0; i < 5; ++i) {
        five.at(i, i) = 1.0;
    }
    five.at(0, 4) = 0.1;
    auto t44 = make(8, 4, five);
    ASSERT_NE((dynamic_cast<CtMatrixAffine<T8, T8, RstFixed12>*>(t44.get())), nullptr);
    EXPECT_EQ(t44->output_channels(), 4);
    // The weights sum to 1.1, so a white pixel would overflow; the last of these three matrices
    // fails on its negative weight instead.
    EXPECT_FALSE(is_reducing_matrix(mat(1, 3, {0.5, 0.5, 0.1})));
    EXPECT_TRUE(is_reducing_matrix(mat(1, 3, {0.2, 0.3, 0.5})));
    EXPECT_FALSE(is_reducing_matrix(mat(1, 3, {-0.1, 0.3, 0.5})));
    auto reduce = make(8, 1, mat(1, 1, {0.5}));
    // The clone has to keep the concrete class, not just the interface, and give the same results:
    // 255 * 0.5 = 127.5 rounds up to 128.
    std::unique_ptr<ColorTransformer> clone(reduce->clone());
    EXPECT_NE((dynamic_cast<CtReduceMatrixLinear<T8, T8, RstFixed12>*>(clone.get())), nullptr);
    EXPECT_EQ(run(*clone.get(), {1, 255}), (std::vector<int>{1, 128}));
}

TEST(MatrixTransformer, Arithmetic) {
    struct Case {
        int bits;
        bool to8;
        // An affine matrix has its offset in the last column, in units of full scale: with -1 and
        // 1, sample 0 gives 255 and 255 gives 0. From 16 to 8 bits a sample is divided by 257, so
        // 128 (0.498) becomes 0 and 129 (0.502) becomes 1. In the large cases 300000 * 4096 still
        // fits 32 bits, but times 255 it doesn't, so the sum needs a wider type before clipping.
        RstDoubleMatrix m;
        std::vector<int> in, out;
    } cases[] = {
        {8, false, mat(1, 1, {0.5}), {1, 255}, {1, 128}},
        {8, false, mat(1, 1, {2.0}), {200}, {255}},
        {8, false, mat(1, 1, {-1.0}), {10}, {0}},
        {8, false, mat(2, 2, {-1.0, 1.0, 0, 1}, true), {0, 255}, {255, 0}},
        {8, false, mat(2, 2, {0.0, 0.5, 0, 1}, true), {0, 77, 255}, {128, 128, 128}},
        {16, false, mat(1, 1, {0.5}), {1, 65535}, {1, 32768}},
        {16, true, mat(1, 1, {1.0}), {65535, 32768, 128, 129}, {255, 128, 0, 1}},
        // Coefficients of several hundred no longer overflow the 8-bit sum:
        // it is clipped.
        {8, false, mat(1, 3, {300000.0, 300000.0, 300000.0}), {255, 255, 255}, {255}},
        {8, false, mat(1, 3, {-300000.0, -300000.0, 0}), {255, 255, 255}, {0}},
    };
    for (Case& c : cases) {
        // The offset column of an affine matrix is not an input channel, so it is taken off the
        // count.
        auto t = make(c.bits, c.m.cols() - (c.m.affine() ? 1 : 0), c.m, c.to8);
        ASSERT_TRUE(t);
        EXPECT_EQ(run(*t, c.in), c.out) << c.m.at(0, 0);
    }
    EXPECT_EQ(RstFixedMatrix(mat(1, 1, {0.299})).at(0, 0), 1224);
}

TEST(MatrixTransformer, Inverses) {
    // 16 to 8 identity and its 8 to 16 inverse.
    RstDoubleMatrix id = mat(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    auto t = make(16, 3, id, true);
    EXPECT_EQ(run(*t, {65535, 0, 32768}), (std::vector<int>{255, 0, 128}));
    CtInverseResult inv = t->make_inverse();
    // The transformer is used right below, so a non-zero code must stop the test here.
    ASSERT_EQ(inv.code, 0);
    EXPECT_EQ(inv.transformer->input_bits(), 8);
    EXPECT_EQ(inv.transformer->output_bits(), 16);
    // The inverse swaps the depths as well: 8-bit samples go up by 65535 / 255 = 257, so 1 becomes
    // 257.
    EXPECT_EQ(run(*inv.transformer.get(), {255, 1, 0}), (std::vector<int>{65535, 257, 0}));
    // 8-bit to 8-bit via the same factory as to_8bit.
    auto a = make(8, 3, mat(3, 3, {0.5, 0.1, 0, 0, 1.2, 0, 0.3, 0, 0.9}));
    // For 8-bit input both factory functions must lead to the same arithmetic.
    auto b = make(8, 3, mat(3, 3, {0.5, 0.1, 0, 0, 1.2, 0, 0.3, 0, 0.9}), true);
    EXPECT_EQ(run(*a, {10, 100, 200}), run(*b, {10, 100, 200}));
    // Twice inverted: exactly the first coefficients.
    CtInverseResult i1 = a->make_inverse();
    ASSERT_EQ(i1.code, 0);
    CtInverseResult i2 = i1.transformer->make_inverse();
    ASSERT_EQ(i2.code, 0);
    auto* orig = dynamic_cast<CtMatrixLinear<T8, T8, RstFixed12>*>(a.get());
    // The casts go to the common base with run-time sizes, which gives access to the coefficients
    // whichever sized class was chosen.
    auto* back = dynamic_cast<CtMatrixLinear<T8, T8, RstFixed12>*>(i2.transformer.get());
    ASSERT_TRUE(orig && back);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(back->coefficients().values()[k], orig->coefficients().values()[k]);
    }
    // No inverse: 3 to 1, 1 to 3, singular.
    EXPECT_EQ(make(8, 3, mat(1, 3, {0.2, 0.3, 0.5}))->make_inverse().code, 2);
    // Code 2 covers both kinds of failure: a matrix that isn't square, as here, and a singular
    // one, as in the next line with two equal rows.
    EXPECT_EQ(make(8, 1, mat(3, 1, {1, 1, 1}))->make_inverse().code, 2);
    EXPECT_EQ(make(8, 3, mat(3, 3, {1, 2, 3, 1, 2, 3, 0, 1, 1}))->make_inverse().code, 2);
    // Affine 3 to 3 round trip (the YCbCr matrix) stays within one step.
    RstDoubleMatrix ycc =
        mat(4, 4,
            {0.298819, 0.586814, 0.114367, 0, -0.1687036278006804, -0.33129637219931957, 0.5, 0.5,
             0.5, -0.4184468774824189, -0.08155312251758104, 0.5, 0, 0, 0, 1},
            true);
    auto fwd = make(8, 3, ycc);
    CtInverseResult rev = fwd->make_inverse();
    ASSERT_EQ(rev.code, 0);
    // The three channels differ for each v, so a mixed-up channel shows. For v = 200 the pixel is
    // (200, 55, 100): the first output is 103.47, stored as 103, and the third is 68.83 + 127.5 =
    // 196.33, stored as 196. The second pass works from such rounded samples, so an exact return
    // can't be expected.
    for (int v : {0, 37, 128, 200, 255}) {
        std::vector<int> px = {v, 255 - v, v / 2};
        std::vector<int> back2 = run(*rev.transformer.get(), run(*fwd, px));
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(back2[c], px[c], 2) << v;
        }
    }
}

TEST(MatrixNode, CreateChecksAndIdentity) {
    QuietScope quiet;
    RstHeader h(10, 2, 8, 3, rst_color_type_rgb());
    auto* reader =
        TestLinesReader::create(h, {std::vector<uint8_t>(30, 100), std::vector<uint8_t>(30, 200)});
    RstDoubleMatrix id = mat(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // An identity matrix adds no node: create hands back the reader itself, so there is nothing
    // extra to end.
    EXPECT_EQ(RstTransformColorMatrix::create(reader, id, nullptr), reader);
    // A 2x2 matrix doesn't fit three samples per pixel. The reader stays usable after the refusal
    // and feeds the gray node next.
    EXPECT_EQ(RstTransformColorMatrix::create(reader, mat(2, 2, {1, 0, 0, 1}), nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    RstRoot* gray = RstTransformColorMatrix::create(reader, mat(1, 3, {0.25, 0.5, 0.25}),
                                                    rst_color_type_gray());
    ASSERT_NE(gray, nullptr);
    RstHeader g(*gray);
    EXPECT_EQ(g.samples, 1);
    EXPECT_EQ(g.color_type, rst_color_type_gray());
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(gray));
    ASSERT_EQ(lines.size(), 2u);
    // The weights sum to 1 and all samples in the line are 200, so each gray pixel is 200 as well.
    EXPECT_EQ(lines[1], std::vector<uint8_t>(10, 200));
    gray->end();

    auto* bits1 = TestLinesReader::create(RstHeader(8, 1, 1, 1, rst_color_type_gray()),
                                          {std::vector<uint8_t>(1, 0)});
    EXPECT_EQ(RstTransformColorMatrix::create(bits1, mat(1, 1, {0.5}), nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    bits1->end();
    // Unlike 1 bit, which gives -3, these depths fail later and report -1. Eight bytes hold four
    // samples at either depth. As after the other refusals, the test ends the reader itself.
    for (int bits : {4, 12}) {
        auto* r = TestLinesReader::create(RstHeader(4, 1, bits, 1, rst_color_type_gray()),
                                          {std::vector<uint8_t>(8, 0)});
        EXPECT_EQ(RstTransformColorMatrix::create(r, mat(1, 1, {0.5}), nullptr), nullptr);
        EXPECT_EQ(quiet.last_status(), -1) << "no transformer: initiation refuses the node";
        r->end();
    }
}

} // namespace
