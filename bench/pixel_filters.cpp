// Pixel operations on an A4 page at 300 dpi (2480 x 3508): a 3x3
// convolution of the RGB page (the Vmz thumbnail's sharpening kernel), a
// 31x31 mean and an 8-to-1 threshold of the gray page. Ours run in this
// process; Pillow (ImageFilter.Kernel, BoxBlur, point), scipy.ndimage
// (correlate, uniform_filter) and numpy (packbits) cannot be called from
// C++, so they are timed inside one Python process on the same page, taking
// their turns with ours. Each peer's ratio is ours / that peer (goal: 1.0 or
// less against the fastest).
#include <benchmark/benchmark.h>

#include "paired_timing.h"
#include "peer_tool.h"
#include "python_peer.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/read_raw.h"
#include "imaging/pixel/average_filter.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/convolution_filter.h"
#include "tests/support/files.h"
#include "tests/support/raster_rig.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
const int32_t kSharpen[9] = {-256, -512, -256, -512, 7168, -512, -256, -512, -256};

const kv::test::Raster& page(int samples) {
    static kv::test::Raster rgb = kv::test::make_raster_page(kWidth, kHeight, 3, 11);
    static kv::test::Raster gray = kv::test::make_raster_page(kWidth, kHeight, 1, 12);
    return samples == 3 ? rgb : gray;
}

// Pillow, scipy and numpy in one Python process, on the same pages read
// once; an operation whose module is missing is left out.
kv::bench::PythonPeer& python() {
    static const std::string dir = kv::bench::temp_dir("kvbenchpixel");
    static kv::bench::PythonPeer peer = [] {
        kv::test::write_bytes(dir + "/rgb.raw", page(3).bytes);
        kv::test::write_bytes(dir + "/gray.raw", page(1).bytes);
        return kv::bench::PythonPeer(
            R"(import numpy as np
w, h = int(args[2]), int(args[3])
rgb_a = np.fromfile(args[0], dtype=np.uint8).reshape(h, w, 3)
gray_a = np.fromfile(args[1], dtype=np.uint8).reshape(h, w)
k = [-256, -512, -256, -512, 7168, -512, -256, -512, -256]
try:
    from PIL import Image, ImageFilter
    rgb_i = Image.frombytes('RGB', (w, h), rgb_a.tobytes())
    gray_i = Image.frombytes('L', (w, h), gray_a.tobytes())
    kern = ImageFilter.Kernel((3, 3), k, scale=4096)
    ops['conv_pillow'] = lambda: rgb_i.filter(kern)
    ops['mean_pillow'] = lambda: gray_i.filter(ImageFilter.BoxBlur(15))
    table = [255 if v > 128 else 0 for v in range(256)]
    ops['thresh_pillow'] = lambda: gray_i.point(table, '1')
except ImportError:
    pass
try:
    from scipy import ndimage
    wk = (np.array(k, dtype=np.float64) / 4096).reshape(3, 3, 1)
    ops['conv_scipy'] = lambda: ndimage.correlate(rgb_a, wk, mode='nearest')
    ops['mean_scipy'] = lambda: ndimage.uniform_filter(gray_a, size=31, mode='nearest')
except ImportError:
    pass
ops['thresh_numpy'] = lambda: np.packbits(gray_a > 128, axis=1)
)",
            {dir + "/rgb.raw", dir + "/gray.raw", std::to_string(kWidth), std::to_string(kHeight)});
    }();
    return peer;
}

// Reads the whole page through the chain built over a reader of it.
bool run_ours(const kv::test::Raster& in, const std::function<RstRoot*(RstRoot*)>& chain) {
    RstRoot* reader =
        RstReadRawFromByteArray::create(in.bytes.data(), in.header, in.line_bytes, false, false);
    RstNodePtr node(chain(reader));
    auto* r = static_cast<RstRead*>(node.get());
    if (!r) {
        return false;
    }
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    while (r->read(line.data()) > 0) {
    }
    benchmark::DoNotOptimize(line.data());
    return true;
}

void run(benchmark::State& state, const char* what, int samples,
         const std::function<RstRoot*(RstRoot*)>& chain,
         const std::vector<std::pair<const char*, std::string>>& peers) {
    std::vector<kv::bench::Peer> sides;
    for (const auto& [label, op] : peers) {
        if (python().has(op)) {
            sides.push_back({label, python().side(op)});
        }
    }
    kv::bench::run_rounds(state, what,
                          kv::bench::timed([&] { return run_ours(page(samples), chain); }), sides);
}

void BM_Convolution3x3Rgb(benchmark::State& s) {
    RstKernel k;
    k.set(3, 3, 1, 1, kSharpen);
    run(s, "3x3 convolution, RGB page", 3,
        [&](RstRoot* in) { return RstConvolutionFilter::create(in, k, false); },
        {{"Pillow", "conv_pillow"}, {"scipy", "conv_scipy"}});
}

void BM_Mean31x31Gray(benchmark::State& s) {
    run(s, "31x31 mean, gray page", 1,
        [](RstRoot* in) {
            return RstAverageFilter::create(in, {31, 31, 15, 15}, nullptr);
        },
        {{"Pillow", "mean_pillow"}, {"scipy", "mean_scipy"}});
}

void BM_Threshold8To1Gray(benchmark::State& s) {
    run(s, "8-to-1 threshold, gray page", 1,
        [](RstRoot* in) { return RstConvertBits8To1Threshold::create(in, 128); },
        {{"Pillow", "thresh_pillow"}, {"numpy", "thresh_numpy"}});
}

} // namespace

BENCHMARK(BM_Convolution3x3Rgb)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Mean31x31Gray)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Threshold8To1Gray)->Unit(benchmark::kMillisecond)->Iterations(9);

BENCHMARK_MAIN();
