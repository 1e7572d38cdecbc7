// Pixel operations on an A4 page at 300 dpi (2480 x 3508): a 3x3
// convolution of the RGB page (the Vmz thumbnail's sharpening kernel), a
// 31x31 mean and an 8-to-1 threshold of the gray page. Ours run in this
// process; Pillow (ImageFilter.Kernel, BoxBlur, point), scipy.ndimage
// (correlate, uniform_filter) and numpy (packbits) cannot be called from
// C++, so they are timed inside one Python process per operation on the
// same page. Both times are best of several runs; the ratio is ours / the
// fastest peer (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include "peer_tool.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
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

// Peer times in seconds by name, measured once per process.
const std::map<std::string, double>& peer_times() {
    static std::map<std::string, double> times = [] {
        std::map<std::string, double> t;
        const std::string dir = kv::bench::temp_dir("kvbenchpixel");
        kv::test::write_bytes(dir + "/rgb.raw", page(3).bytes);
        kv::test::write_bytes(dir + "/gray.raw", page(1).bytes);
        static const char* script = R"(import sys, time
import numpy as np
w, h = int(sys.argv[3]), int(sys.argv[4])
rgb_a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(h, w, 3)
gray_a = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(h, w)
k = [-256, -512, -256, -512, 7168, -512, -256, -512, -256]
def best(f):
    b = None
    for _ in range(3):
        t = time.perf_counter(); f(); t = time.perf_counter() - t
        b = t if b is None or t < b else b
    return b
ops = {}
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
with open(sys.argv[5], 'w') as out:
    for name, f in ops.items():
        out.write('%s %.6f\n' % (name, best(f)))
)";
        const std::string result = dir + "/times.txt";
        if (kv::bench::run_seconds({"/usr/bin/python3", "-c", script, dir + "/rgb.raw",
                                    dir + "/gray.raw", std::to_string(kWidth),
                                    std::to_string(kHeight), result}) >= 0) {
            std::ifstream in(result);
            std::string name;
            double seconds;
            while (in >> name >> seconds) {
                t[name] = seconds;
            }
        }
        std::filesystem::remove_all(dir);
        return t;
    }();
    return times;
}

double peer(const std::string& name) {
    auto it = peer_times().find(name);
    return it == peer_times().end() ? -1 : it->second;
}

// Reads the whole page through the chain built over a reader of it.
void run_ours(const kv::test::Raster& in, const std::function<RstRoot*(RstRoot*)>& chain) {
    RstRoot* reader = RstReadRawFromByteArray::create(in.bytes.data(), in.header, in.line_bytes,
                                                      false, false);
    RstNodePtr node(chain(reader));
    auto* r = static_cast<RstRead*>(node.get());
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    while (r->read(line.data()) > 0) {
    }
    benchmark::DoNotOptimize(line.data());
}

void run(benchmark::State& state, const char* what, int samples,
         const std::function<RstRoot*(RstRoot*)>& chain,
         const std::vector<std::pair<const char*, std::string>>& peers) {
    double ours = -1;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        run_ours(page(samples), chain);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ours = ours < 0 || s < ours ? s : ours;
    }
    double fastest = -1;
    std::string text;
    for (const auto& [label, name] : peers) {
        double t = peer(name);
        char part[96];
        std::snprintf(part, sizeof part, ", %s %.1f ms", label, t > 0 ? t * 1e3 : 0.0);
        text += t > 0 ? part : std::string(", ") + label + " missing";
        if (t > 0 && (fastest < 0 || t < fastest)) {
            fastest = t;
        }
        state.counters[std::string(label) + "_ms"] = t > 0 ? t * 1e3 : 0;
    }
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["ratio"] = fastest > 0 ? ours / fastest : 0;
    std::printf("%s: ours %.1f ms%s, ratio to the fastest %.2f\n", what, ours * 1e3, text.c_str(),
                fastest > 0 ? ours / fastest : 0.0);
}

void BM_Convolution3x3Rgb(benchmark::State& s) {
    RstKernel k;
    k.set(3, 3, 1, 1, kSharpen);
    run(
        s, "3x3 convolution, RGB page", 3,
        [&](RstRoot* in) { return RstConvolutionFilter::create(in, k, false); },
        {{"Pillow", "conv_pillow"}, {"scipy", "conv_scipy"}});
}

void BM_Mean31x31Gray(benchmark::State& s) {
    run(
        s, "31x31 mean, gray page", 1,
        [](RstRoot* in) { return RstAverageFilter::create(in, {31, 31, 15, 15}, nullptr); },
        {{"Pillow", "mean_pillow"}, {"scipy", "mean_scipy"}});
}

void BM_Threshold8To1Gray(benchmark::State& s) {
    run(
        s, "8-to-1 threshold, gray page", 1,
        [](RstRoot* in) { return RstConvertBits8To1Threshold::create(in, 128); },
        {{"Pillow", "thresh_pillow"}, {"numpy", "thresh_numpy"}});
}

} // namespace

BENCHMARK(BM_Convolution3x3Rgb)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Mean31x31Gray)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Threshold8To1Gray)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
