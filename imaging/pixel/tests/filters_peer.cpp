// The neighbourhood filters against scipy.ndimage: correlation with edge
// replication ('nearest') or a constant fill, with our rounding applied to
// scipy's exact integer sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "imaging/pixel/average_filter.h"
#include "imaging/pixel/convolution_filter.h"
#include "imaging/pixel/sobel_filter.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;

// args: width, height, anchor x, anchor y, absolute, then the coefficients.
const char* kCorrelate = R"(
from scipy import ndimage
a = inputs[0].astype(np.int64)
w, h, ax, ay, absolute = (int(v) for v in args[:5])
k = np.array([int(v) for v in args[5:]], dtype=np.int64).reshape(h, w, 1)
s = ndimage.correlate(a, k, mode='nearest', origin=(ay - h // 2, ax - w // 2, 0))
if absolute:
    output = np.minimum((np.abs(s) + 2048) >> 12, 255)
else:
    output = np.clip((s + 2048) >> 12, 0, 255)
)";

// args: windows, each "width height anchor-x anchor-y [fill bytes...]"; the
// outputs of all windows one after another.
const char* kMean = R"(
from scipy import ndimage
a = inputs[0].astype(np.int64)
outs = []
for spec in args:
    v = [int(t) for t in spec.split()]
    w, h, ax, ay = v[:4]
    k = np.ones((h, w, 1), dtype=np.int64)
    origin = (ay - h // 2, ax - w // 2, 0)
    if len(v) > 4:
        s = np.empty_like(a)
        for c in range(a.shape[2]):
            s[:, :, c:c + 1] = ndimage.correlate(a[:, :, c:c + 1], k, mode='constant',
                                                 cval=v[4 + c], origin=origin)
    else:
        s = ndimage.correlate(a, k, mode='nearest', origin=origin)
    outs.append(((s + (w * h) // 2) // (w * h)).ravel())
output = np.concatenate(outs)
)";

// args: 1 for the horizontal filter, else the vertical one.
const char* kSobel = R"(
from scipy import ndimage
a = inputs[0].astype(np.int64)
if args[0] == '1':
    k = np.array([[1, 2, 1], [0, 0, 0], [-1, -2, -1]])
else:
    k = np.array([[1, 0, -1], [2, 0, -2], [1, 0, -1]])
output = np.minimum(np.abs(ndimage.correlate(a[:, :, 0], k, mode='nearest')), 255)
)";

// Only the part that both results have is compared, which keeps the indexing inside both buffers.
// A failed script or a difference in size is reported by the expectations before the loop, not by
// the count that is returned.
size_t count_differences(const Raster& got, const kv::test::NumpyResult& want) {
    EXPECT_TRUE(want.ok) << want.error;
    EXPECT_EQ(got.bytes.size(), want.bytes.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.bytes.size() && i < want.bytes.size(); ++i) {
        differ += got.bytes[i] != want.bytes[i];
    }
    return differ;
}

class FiltersPeer : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without these modules
    // reports the tests as skipped, not failed.
    void SetUp() override {
        if (!kv::test::have_python_modules({"numpy", "scipy"})) {
            GTEST_SKIP() << "numpy or scipy missing (scripts/setup.sh installs python3-scipy)";
        }
    }

    // Runs one kernel through the filter and through the script and counts the bytes that differ.
    // The script turns the anchor into scipy's origin, which is measured from the window's middle:
    // width 4 with anchor 0 gives 0 - 4 // 2 = -2. The assertions leave only this helper, so a
    // calling test goes on with its next kernel.
    static void expect_correlation(const Raster& in, const RstKernel& k, bool absolute,
                                   const std::string& what) {
        // The order is a contract with kCorrelate, which takes the first five values as width,
        // height, both anchors and the absolute flag, and everything after them as coefficients.
        std::vector<std::string> args{std::to_string(k.width), std::to_string(k.height),
                                      std::to_string(k.anchor_x), std::to_string(k.anchor_y),
                                      absolute ? "1" : "0"};
        // Row by row, to match the script's reshape to height by width.
        for (uint32_t i = 0; i < k.width * k.height; ++i) {
            args.push_back(std::to_string(k.coefficients()[i]));
        }
        kv::test::NumpyResult want = kv::test::numpy_eval(kCorrelate, {&in}, args);
        // Checked before our own filter runs, so that a script error appears with its message and
        // not as a difference in size.
        ASSERT_TRUE(want.ok) << want.error;
        RstNodePtr node(RstConvolutionFilter::create(kv::test::raster_reader(in), k, absolute));
        ASSERT_TRUE(node);
        Raster got = kv::test::drain(node.get());
        ASSERT_EQ(got.bytes.size(), want.bytes.size()) << what;
        // Differences are counted so that a wrong kernel gives one message naming it, not one for
        // each byte.
        size_t differ = 0;
        for (size_t i = 0; i < got.bytes.size(); ++i) {
            differ += got.bytes[i] != want.bytes[i];
        }
        EXPECT_EQ(differ, 0u) << what;
    }
};

TEST_F(FiltersPeer, ConvolutionEqualsScipyCorrelateOnRandomPages) {
    // The generator starts from a fixed value, so a failure can be repeated.
    std::mt19937 random(27);
    for (int samples : {1, 3, 4}) {
        for (int round = 0; round < 3; ++round) {
            int width = 17 + int(random() % 40);
            int height = 9 + int(random() % 30);
            Raster in = kv::test::make_noise(width, height, 8, samples, random());
            // Both sides range from 1 to 6 independently, which gives odd, even, single-row and
            // single-column windows.
            uint32_t w = 1 + random() % 6, h = 1 + random() % 6;
            std::vector<int32_t> c(w * h);
            for (int32_t& v : c) {
                // Coefficients run from -1200 to 2800. Sums can thus fall below zero or pass 255,
                // which exercises both clamps and gives the absolute mode something to do.
                v = int32_t(random() % 4001) - 1200;
            }
            RstKernel k;
            // The remainders keep the anchor inside the window, as set() demands; it may sit at
            // any cell, not just the middle.
            k.set(w, h, random() % w, random() % h, c.data());
            std::string what = std::to_string(samples) + " samples, kernel " + std::to_string(w) +
                               "x" + std::to_string(h) + " at " + std::to_string(k.anchor_x) + "," +
                               std::to_string(k.anchor_y);
            expect_correlation(in, k, false, what);
            expect_correlation(in, k, true, what + " absolute");
        }
    }
}

TEST_F(FiltersPeer, ConvolutionWithThePreFilterAndThumbnailKernels) {
    const int32_t line3[] = {1024, 2048, 1024};
    // These add up to 4 x 682 + 1365 = 4093, slightly under 4096, while the other two kernels add
    // up to exactly 4096. White still stays white: 255 x 4093 + 2048 shifted right by 12 is 255.
    const int32_t cross[] = {0, 682, 0, 682, 1365, 682, 0, 682, 0};
    const int32_t sharpen[] = {-256, -512, -256, -512, 7168, -512, -256, -512, -256};
    RstKernel a, b, c;
    a.set(3, 1, 1, 0, line3);
    b.set(3, 3, 1, 1, cross);
    c.set(3, 3, 1, 1, sharpen);
    Raster gray = kv::test::make_raster_page(61, 37, 1, 3);
    Raster rgb = kv::test::make_raster_page(45, 29, 3, 4);
    expect_correlation(gray, a, false, "3x1 chroma kernel");
    expect_correlation(gray, b, false, "3x3 chroma kernel");
    expect_correlation(rgb, c, false, "sharpening kernel");
    // A kernel larger than the page reads repeated edges only.
    Raster tiny = kv::test::make_noise(3, 2, 8, 1, 11);
    std::vector<int32_t> wide(7 * 5, 117);
    RstKernel d;
    // The 35 equal coefficients add up to 4095. On a page 3 wide with anchor 2, output column 0
    // asks for columns -2 to 4, so both sides are repeated within a single sum.
    d.set(7, 5, 2, 3, wide.data());
    expect_correlation(tiny, d, false, "kernel larger than the page");
}

TEST_F(FiltersPeer, AverageEqualsScipyWindowSumsUpTo31x31) {
    std::mt19937 random(102);
    // Besides centred anchors there are some in the window's corners, where it reaches to one side
    // only. A full 31x31 window of 255 adds up to 245055, more than 16 bits can hold.
    const RstFilterWindow windows[] = {{2, 1, 0, 0},     {3, 3, 1, 1},  {4, 6, 3, 0},
                                       {31, 31, 15, 15}, {31, 5, 0, 4}, {7, 31, 6, 30}};
    for (int samples : {1, 3, 4}) {
        Raster in = kv::test::make_noise(45 + samples, 40, 8, samples, random());
        std::vector<std::string> specs;
        std::vector<uint8_t> ours;
        for (const RstFilterWindow& w : windows) {
            for (bool fill : {false, true}) {
                // Four bytes are drawn even when no fill is used or fewer samples exist, so the
                // random sequence is the same in either case.
                uint8_t pixel[4] = {uint8_t(random()), uint8_t(random()), uint8_t(random()),
                                    uint8_t(random())};
                std::string spec = std::to_string(w.width) + " " + std::to_string(w.height) + " " +
                                   std::to_string(w.anchor_x) + " " + std::to_string(w.anchor_y);
                // Fill bytes are added only when wanted, and the script tells the modes apart by
                // them: "3 3 1 1" repeats edges, while "3 3 1 1 10 20 30" fills the outside of a
                // three-sample page with that pixel.
                for (int c = 0; fill && c < samples; ++c) {
                    spec += " " + std::to_string(pixel[c]);
                }
                specs.push_back(spec);
                RstNodePtr node(RstAverageFilter::create(kv::test::raster_reader(in), w,
                                                         fill ? pixel : nullptr));
                ASSERT_TRUE(node);
                Raster got = kv::test::drain(node.get());
                // Outputs are strung together in the order of specs, the same order in which the
                // script joins its own.
                ours.insert(ours.end(), got.bytes.begin(), got.bytes.end());
            }
        }
        // One script run covers all twelve combinations of window and fill. It rounds by adding
        // half the window's area before dividing: 3 and 4 under a 2x1 window give (7 + 1) // 2 =
        // 4.
        kv::test::NumpyResult want = kv::test::numpy_eval(kMean, {&in}, specs);
        ASSERT_TRUE(want.ok) << want.error;
        ASSERT_EQ(ours.size(), want.bytes.size());
        // Report the first window that differs.
        const size_t page = in.bytes.size();
        // Each output has the size of the input page, so combination i occupies the bytes from i x
        // page up to (i + 1) x page in both buffers.
        for (size_t i = 0; i < specs.size(); ++i) {
            EXPECT_TRUE(std::equal(ours.begin() + long(i * page),
                                   ours.begin() + long((i + 1) * page),
                                   want.bytes.begin() + long(i * page)))
                << samples << " samples, window and fill " << specs[i];
        }
    }
}

TEST_F(FiltersPeer, SobelEqualsScipySaturated) {
    Raster gray = kv::test::make_raster_page(70, 50, 1, 8);
    Raster noise = kv::test::make_noise(33, 21, 8, 1, 4);
    for (const Raster* in : {&gray, &noise}) {
        // A direction of 1 is compared with the script's horizontal kernel and 0 with the vertical
        // one. The value is printed as an int because a uint8_t would be streamed as a character.
        for (uint8_t direction : {1, 0}) {
            RstNodePtr node(RstSobelFilter3x3::create(kv::test::raster_reader(*in), direction));
            ASSERT_TRUE(node);
            // Borders count too, as the script repeats edges. Sums can reach 4 x 255 = 1020 in
            // magnitude, so both sides drop the sign and stop at 255.
            EXPECT_EQ(
                count_differences(kv::test::drain(node.get()),
                                  kv::test::numpy_eval(kSobel, {in}, {direction == 1 ? "1" : "0"})),
                0u)
                << int(direction);
        }
    }
}

} // namespace
