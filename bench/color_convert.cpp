// Colour conversion of a letter page at 600 dpi (5100 x 6600) through the
// dispatcher: RGB to gray, RGB to ITU Lab and ITU Lab to RGB, beside
// ImageMagick's convert -colorspace Gray / Lab (and Lab back to sRGB) on the
// same page. Each run prints Mpx/s for both and the ratio ours / convert
// (time; goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include "peer_tool.h"
#include "tests/support/page_generator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/node.h"

namespace {

constexpr int kWidth = 5100;
constexpr int kHeight = 6600;
constexpr double kMpx = double(kWidth) * kHeight / 1e6;

std::vector<uint8_t> make_page() {
    return kv::test::make_page(kWidth, kHeight, 3);
}

// The page's rows from memory.
class PageReader : public RstRead {
public:
    PageReader(const std::vector<uint8_t>& px, const RstColorType* type)
        : px_(px), header_(kWidth, kHeight, 8, 3, type) {}
    void header(RstHeader& h) const override { h = header_; }
    int read(uint8_t* line) override {
        if (row_ >= kHeight) {
            return 0;
        }
        std::memcpy(line, px_.data() + size_t(row_++) * kWidth * 3, size_t(kWidth) * 3);
        return kWidth * 3;
    }
    void reset() override { row_ = 0; }
    int line_bytes() const override { return kWidth * 3; }

private:
    const std::vector<uint8_t>& px_;
    RstHeader header_;
    int row_ = 0;
};

// Converts the page and keeps the result when `out` is given.
void convert_page(const std::vector<uint8_t>& px, const RstColorType* from, const RstColorType* to,
                  std::vector<uint8_t>* out) {
    RstNodePtr holder(new PageReader(px, from));
    RstRoot* reader = rst_create_end(holder);
    RstRoot* node = RstTransformColorTo::create(reader, to);
    auto* r = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    if (out) {
        out->clear();
    }
    while (int n = r->read(line.data())) {
        if (out) {
            out->insert(out->end(), line.begin(), line.begin() + n);
        }
    }
    node->end();
}

std::string temp_dir() {
    return kv::bench::temp_dir("colorbench");
}

// Seconds for one convert run (best of three), or -1 when convert is missing.
double time_convert(std::vector<std::string> argv) {
    return kv::bench::run_seconds(std::move(argv), 3);
}

const std::vector<uint8_t>& rgb_page() {
    static std::vector<uint8_t> px = make_page();
    return px;
}

const std::vector<uint8_t>& lab_page() {
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> out;
        convert_page(rgb_page(), rst_color_type_rgb(), rst_color_type_itulab(), &out);
        return out;
    }();
    return px;
}

void run(benchmark::State& state, const char* name, bool from_lab, const RstColorType* to,
         std::vector<std::string> peer_args) {
    const std::vector<uint8_t>& px = from_lab ? lab_page() : rgb_page();
    std::string dir = temp_dir();
    std::string ppm = dir + "/page.ppm";
    {
        std::ofstream f(ppm, std::ios::binary);
        f << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        f.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    }
    std::vector<std::string> argv = {"convert", ppm};
    argv.insert(argv.end(), peer_args.begin(), peer_args.end());
    argv.push_back("null:");
    double peer = time_convert(argv);
    std::filesystem::remove_all(dir);
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        convert_page(px, from_lab ? rst_color_type_itulab() : rst_color_type_rgb(), to, nullptr);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    double ours = total / n;
    state.counters["Mpx_per_s"] = kMpx / ours;
    state.counters["convert_Mpx_per_s"] = peer > 0 ? kMpx / peer : 0;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    std::printf("%s: ours %.1f Mpx/s, convert %.1f Mpx/s, time ratio %.2f\n", name, kMpx / ours,
                peer > 0 ? kMpx / peer : 0.0, peer > 0 ? ours / peer : 0.0);
}

void BM_RgbToGray(benchmark::State& s) {
    run(s, "RGB -> gray", false, rst_color_type_gray(), {"-colorspace", "Gray"});
}
void BM_RgbToItuLab(benchmark::State& s) {
    run(s, "RGB -> ITU Lab", false, rst_color_type_itulab(), {"-colorspace", "Lab"});
}
void BM_ItuLabToRgb(benchmark::State& s) {
    run(s, "ITU Lab -> RGB", true, rst_color_type_rgb(),
        {"-set", "colorspace", "Lab", "-colorspace", "sRGB"});
}

BENCHMARK(BM_RgbToGray)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RgbToItuLab)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ItuLabToRgb)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
