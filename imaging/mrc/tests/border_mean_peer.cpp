// The border-shrinking mean of the coloured-paper text finder against a
// numpy model of its definition (summed-area tables, windows clipped to the
// page, the divisor the pixels inside), for odd and even windows and pages
// smaller than the window.
#include <gtest/gtest.h>

#include <string>

#include "imaging/core/node.h"
#include "imaging/mrc/average_filter_for_yorve.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/raster_rig.h"

namespace {

const char* const kModel = R"(
a = inputs[0][:, :, 0].astype(np.int64)
W, H = int(args[0]), int(args[1])
ax, ay = W // 2, H // 2
h, w = a.shape
c = np.pad(np.cumsum(np.cumsum(a, 0), 1), ((1, 0), (1, 0)))
ys, xs = np.arange(h), np.arange(w)
t, b = np.clip(ys - ay, 0, h), np.clip(ys - ay + H, 0, h)
l, r = np.clip(xs - ax, 0, w), np.clip(xs - ax + W, 0, w)
s = c[b][:, r] - c[t][:, r] - c[b][:, l] + c[t][:, l]
n = (b - t)[:, None] * (r - l)[None, :]
output = ((s + n // 2) // n).astype(np.uint8)
)";

TEST(BorderMeanPeer, EqualsTheNumpyModelAtEveryPixel) {
    struct Case {
        int width, height;
        uint32_t window;
    };
    for (const Case& c : {Case{160, 130, 113}, Case{170, 120, 76}, Case{40, 30, 151},
                          Case{61, 47, 8}, Case{33, 29, 7}}) {
        SCOPED_TRACE(std::to_string(c.window) + " on " + std::to_string(c.width));
        const kv::test::Raster page = kv::test::make_noise(c.width, c.height, 8, 1, c.window);
        RstNodePtr mean(RstAverageFilterForYorve::create(
            kv::test::raster_reader(page), {c.window, c.window, c.window / 2, c.window / 2}));
        ASSERT_TRUE(mean);
        const kv::test::Raster ours = kv::test::drain(mean.get());
        const kv::test::NumpyResult model = kv::test::numpy_eval(
            kModel, {&page}, {std::to_string(c.window), std::to_string(c.window)});
        ASSERT_TRUE(model.ok) << model.error;
        EXPECT_EQ(ours.bytes, model.bytes);
    }
}

} // namespace
