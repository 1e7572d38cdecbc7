// Kernels and the convolution filter: rounding, edges, channels, refusals.
#include "imaging/pixel/convolution_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "imaging/core/color_type.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// The coefficients are listed row by row, and c must hold w x h of them, since set() is handed
// only the pointer.
RstKernel kernel(uint32_t w, uint32_t h, uint32_t ax, uint32_t ay, std::vector<int32_t> c) {
    RstKernel k;
    k.set(w, h, ax, ay, c.data());
    return k;
}

Raster constant(int w, int h, int samples, uint8_t v) {
    Raster r(w, h, 8, samples);
    std::fill(r.bytes.begin(), r.bytes.end(), v);
    return r;
}

// The absolute flag selects the magnitude of the sum instead of cutting negative sums to zero. The
// node is held until the raster has been drained.
Raster filtered(const Raster& in, const RstKernel& k, bool absolute = false) {
    RstNodePtr node(RstConvolutionFilter::create(kv::test::raster_reader(in), k, absolute));
    EXPECT_TRUE(node);
    return node ? kv::test::drain(node.get()) : Raster();
}

TEST(RstKernel, SetCopyAndRefusals) {
    StatusRecorder status;
    RstKernel k = kernel(2, 1, 1, 0, {7, -9});
    RstKernel copy(k);
    ASSERT_NE(copy.coefficients(), nullptr);
    // A copy has coefficient storage of its own, so a later change or the end of one kernel does
    // not touch the other.
    EXPECT_NE(copy.coefficients(), k.coefficients());
    EXPECT_EQ(copy.at(1, 0), -9);
    EXPECT_EQ(copy.anchor_x, 1u);

    // An anchor outside the window leaves the kernel as it was.
    int32_t three[3] = {1, 2, 3};
    // Anchors count from 0, so 3 is one past the last column of a window 3 wide. The checks after
    // it show the old width and coefficients still in place.
    k.set(3, 1, 3, 0, three);
    EXPECT_EQ(status.last(), Report(-2, "RstKernel::set()"));
    EXPECT_EQ(k.width, 2u);
    EXPECT_EQ(k.at(0, 0), 7);
    k.set(3, 0, 0, 0, three);
    EXPECT_EQ(status.last(), Report(-2, "RstKernel::set()"));
    k.set(3, 1, 0, 0, nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstKernel::set()"));

    // A window whose size does not fit memory: new size, no coefficients.
    k.set(UINT32_MAX, UINT32_MAX, 0, 0, three);
    // Unlike the argument errors above, which report -2 and change nothing, this failure reports
    // -1 and has already replaced the old kernel. Code that uses a kernel must therefore check
    // coefficients() and not only the size.
    EXPECT_EQ(status.last(), Report(-1, "RstKernel::set()"));
    EXPECT_EQ(k.coefficients(), nullptr);
    EXPECT_EQ(k.width, UINT32_MAX);

    RstKernel empty;
    EXPECT_EQ(empty.width, 0u);
    EXPECT_EQ(empty.coefficients(), nullptr);
    // Assigning an empty kernel must also drop the coefficients the target held before.
    copy = empty;
    EXPECT_EQ(copy.coefficients(), nullptr);
}

TEST(RstConvolutionFilter, NineFourFiftyFivesKeepAConstantPageBordersIncluded) {
    // Nine times 455 is 4095, one short of the 4096 that stands for 1.0. Rounding makes up for it:
    // 100 x 4095 + 2048 = 411548, and shifted right by 12 that is 100. Border pixels reach the
    // same sum only because the missing neighbours repeat the edge.
    RstKernel k = kernel(3, 3, 1, 1, std::vector<int32_t>(9, 455));
    for (int samples : {1, 3, 4}) {
        Raster out = filtered(constant(5, 4, samples, 100), k);
        EXPECT_EQ(out.bytes, constant(5, 4, samples, 100).bytes) << samples;
    }
}

TEST(RstConvolutionFilter, IdentityKernelReturnsTheInput) {
    Raster in = constant(3, 3, 1, 9);
    RstRoot* reader = kv::test::raster_reader(in);
    RstKernel k = kernel(1, 1, 0, 0, {4096});
    // A 1x1 kernel of 4096 multiplies by exactly 1.0, so create returns the reader itself, and the
    // template does so in absolute mode too. The reader is hence ended once.
    EXPECT_EQ(RstConvolutionFilter::create(reader, k), reader);
    EXPECT_EQ(RstConvolutionFilterN<1>::create(reader, k, true), reader);
    reader->end();
}

TEST(RstConvolutionFilter, RoundingOfSums) {
    struct Case {
        uint8_t value;
        std::vector<int32_t> coefficients; // a 2x1 kernel anchored at 0 on a constant page
        bool absolute;
        uint8_t expect;
    } cases[] = {
        {1, {2047, 0}, false, 0},     {1, {2048, 0}, false, 1},     {255, {4096, 0}, false, 255},
        {255, {4095, 0}, false, 255}, {100, {-4096, 0}, false, 0},  {200, {3000, 3000}, false, 255},
        {3, {-2048, 0}, true, 2},     {1, {-2047, 0}, true, 0},     {1, {0, 0}, true, 0},
        {2, {3072, 0}, true, 2},      {250, {-8192, 0}, true, 255}, {1, {-2048, 0}, true, 1},
    };
    // Half of 4096 is added before the shift, so 2047 gives 0 and 2048 gives 1. In absolute mode
    // the sign goes first: 3 x -2048 = -6144 becomes 6144, and (6144 + 2048) >> 12 is 2, while
    // rounding before dropping the sign would give 1.
    for (const Case& c : cases) {
        Raster out =
            filtered(constant(2, 1, 1, c.value), kernel(2, 1, 0, 0, c.coefficients), c.absolute);
        // Stops the test before bytes[0] is read from an output that may be empty.
        ASSERT_EQ(out.bytes.size(), 2u);
        EXPECT_EQ(out.bytes[0], c.expect)
            << int(c.value) << " x " << c.coefficients[0] << (c.absolute ? " abs" : "");
    }
}

TEST(RstConvolutionFilter, HugeCoefficientsSumWithoutOverflow) {
    // 255 x 2^30 overflows 32 bits; the two products cancel down to 255 x 4096.
    RstKernel k = kernel(2, 1, 0, 0, {1 << 30, -(1 << 30) + 4096});
    EXPECT_EQ(filtered(constant(3, 2, 1, 255), k).bytes, constant(3, 2, 1, 255).bytes);
    EXPECT_EQ(filtered(constant(3, 2, 1, 100), k).bytes, constant(3, 2, 1, 100).bytes);
    // The sum is about 1.1 x 10^12, and even after the shift about 267 million remain, so it has
    // to be clamped and not merely narrowed to a byte. The INT32_MIN kernel below does the same on
    // the negative side and ends at 0.
    RstKernel big = kernel(2, 1, 0, 0, {INT32_MAX, INT32_MAX});
    EXPECT_EQ(filtered(constant(2, 1, 1, 255), big, true).bytes, constant(2, 1, 1, 255).bytes);
    RstKernel low = kernel(2, 1, 0, 0, {INT32_MIN, INT32_MIN});
    EXPECT_EQ(filtered(constant(2, 1, 1, 255), low).bytes, constant(2, 1, 1, 0).bytes);
}

TEST(RstConvolutionFilter, ShiftsWholePixelsAndRepeatsEdges) {
    Raster in(3, 1, 8, 3);
    in.bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Output pixel x takes input pixel x + 1; the last repeats the edge.
    Raster out = filtered(in, kernel(3, 1, 1, 0, {0, 0, 4096}));
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 7, 8, 9}));
    // A kernel taller and wider than the image reads the nearest edges.
    Raster tiny(2, 2, 8, 1);
    tiny.bytes = {10, 20, 30, 40};
    std::vector<int32_t> corner(49, 0);
    corner[0] = 4096; // window (0, 0): input pixel (x - 3, y - 3)
    // From any of the four pixels, x - 3 and y - 3 are negative and clamp to the top left sample,
    // 10. The opposite corner below always clamps to the bottom right sample, 40.
    EXPECT_EQ(filtered(tiny, kernel(7, 7, 3, 3, corner)).bytes,
              (std::vector<uint8_t>{10, 10, 10, 10}));
    corner[0] = 0;
    corner[48] = 4096; // window (6, 6): input pixel (x + 3, y + 3)
    EXPECT_EQ(filtered(tiny, kernel(7, 7, 3, 3, corner)).bytes,
              (std::vector<uint8_t>{40, 40, 40, 40}));
}

// Kernels of every width from 1 to 7 (whole and partial groups of three
// taps), zero coefficients in a group, whole zero rows, an all-zero kernel
// and coefficients beyond 16 bits, against the sum over the window with
// repeated edges (run with RST_PORTABLE=1 for the portable passes).
TEST(RstConvolutionFilter, WindowSumsEqualTheDirectFormula) {
    struct Case {
        uint32_t w, h, ax, ay;
        std::vector<int32_t> c;
        int samples;
    } cases[] = {
        {3, 3, 1, 1, {-512, -512, -512, -512, 8192, -512, -512, -512, -512}, 3}, // sharpening
        {1, 3, 0, 1, {1000, 2096, 1000}, 1},
        {2, 2, 0, 1, {-3000, 5000, 0, 2096}, 4},
        {4, 1, 2, 0, {1024, 1024, 1024, 1024}, 3},
        {5, 2, 2, 0, {0, 0, 0, 300, 0, 700, -100, 4096, 0, -900}, 1},
        {7,
         3,
         3,
         1,
         {0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 3000, 30, 20, 10, 0, 0, 0, 0, 0, 0, 5000},
         3},
        {3, 3, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        // Coefficients past 16 bits, and on the edge of them.
        {3, 2, 1, 0, {40000, -30000, -5904, 32767, -32768, 5000}, 3},
    };
    for (const Case& c : cases) {
        const Raster in = kv::test::make_noise(37, 9, 8, c.samples, 3);
        const RstKernel k = kernel(c.w, c.h, c.ax, c.ay, c.c);
        const Raster out = filtered(in, k);
        ASSERT_EQ(out.bytes.size(), in.bytes.size());
        // Reads the input with coordinates clamped to the page, which is the edge rule under test.
        // The limits 36 and 8 are the last column and line of the 37 x 9 page and must change with
        // it.
        auto at = [&](int x, int y, int ch) {
            x = std::clamp(x, 0, 36);
            y = std::clamp(y, 0, 8);
            // The 64-bit return type widens the product with the 32-bit coefficient, so the
            // reference sum cannot overflow.
            return int64_t(in.line(y)[x * c.samples + ch]);
        };
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 37; ++x) {
                for (int ch = 0; ch < c.samples; ++ch) {
                    int64_t sum = 0;
                    for (uint32_t r = 0; r < c.h; ++r) {
                        for (uint32_t j = 0; j < c.w; ++j) {
                            // The anchor is subtracted from the window position: with width 5 and
                            // anchor 2, output column 10 reads input columns 8 to 12. The kernel
                            // is not mirrored, so this is a correlation.
                            sum += c.c[r * c.w + j] *
                                   at(x + int(j) - int(c.ax), y + int(r) - int(c.ay), ch);
                        }
                    }
                    // Rounding comes before clamping, and a negative sum ends at 0 because this
                    // test does not use absolute mode.
                    const int64_t v = std::clamp<int64_t>((sum + 2048) >> 12, 0, 255);
                    ASSERT_EQ(out.line(y)[x * c.samples + ch], v)
                        << c.w << "x" << c.h << " at " << x << "," << y << " sample " << ch;
                }
            }
        }
    }
}

TEST(RstConvolutionFilter, ResetAndSkipDeliverTheSameLines) {
    Raster in = kv::test::make_noise(9, 7, 8, 1, 5);
    RstKernel k = kernel(3, 3, 1, 1, {100, 400, 100, 400, 2000, 400, 100, 400, 100});
    Raster whole = filtered(in, k);
    RstNodePtr node(RstConvolutionFilter::create(kv::test::raster_reader(in), k, false));
    auto* r = static_cast<RstRead*>(node.get());
    std::vector<uint8_t> line(9);
    ASSERT_EQ(r->read(line.data()), 9);
    r->reset();
    EXPECT_EQ(kv::test::drain(node.get()).bytes, whole.bytes);
    r->reset();
    EXPECT_EQ(r->skip(4), 4u);
    ASSERT_EQ(r->read(line.data()), 9);
    EXPECT_EQ(line, std::vector<uint8_t>(whole.line(4), whole.line(4) + 9));
    // Four lines were skipped and one was read, so two of the seven are left. Skip returns the
    // number it really passed, and a read after the end returns 0.
    EXPECT_EQ(r->skip(10), 2u);
    EXPECT_EQ(r->read(line.data()), 0);
}

TEST(RstConvolutionFilter, Refusals) {
    StatusRecorder status;
    RstKernel k = kernel(3, 1, 1, 0, {1024, 2048, 1024});
    EXPECT_EQ(RstConvolutionFilter::create(nullptr, k), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstConvolutionFilter::create()"));
    Raster two = constant(4, 2, 2, 1);
    RstRoot* in = kv::test::raster_reader(two);
    // A default kernel has no size and no coefficients, and that is refused as a bad argument
    // before the two-sample input comes into play.
    EXPECT_EQ(RstConvolutionFilter::create(in, RstKernel()), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstConvolutionFilter::create()"));
    // Two samples per pixel have no matching filter, which the general create reports as -50. The
    // template called directly with 3 sees a plain mismatch with its own sample count and reports
    // -3.
    EXPECT_EQ(RstConvolutionFilter::create(in, k), nullptr);
    EXPECT_EQ(status.last(), Report(-50, "RstConvolutionFilter::create()"));
    EXPECT_EQ(RstConvolutionFilterN<3>::create(in, k, false), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstConvolutionFilterN::create()"));
    EXPECT_EQ(RstConvolutionFilterN<1>::create(nullptr, k, false), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstConvolutionFilterN::create()"));
    in->end();
    Raster deep(4, 2, 4, 1);
    in = kv::test::raster_reader(deep);
    EXPECT_EQ(RstConvolutionFilter::create(in, k), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstConvolutionFilter::create()"));
    in->end();
    Raster pal = constant(4, 2, 1, 0);
    // Palette samples are indices, and a weighted sum of indices is not a colour, so the depth of
    // 8 bits alone is not enough.
    pal.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    in = kv::test::raster_reader(pal);
    EXPECT_EQ(RstConvolutionFilter::create(in, k), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstConvolutionFilter::create()"));
    // The failed creates left the input usable.
    RstKernel wide = kernel(1, 1, 0, 0, {4096});
    EXPECT_EQ(RstConvolutionFilterN<1>::create(in, wide, false), in);
    in->end();
}

} // namespace
