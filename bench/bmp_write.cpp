// Saving a 5100 x 6600 RGB page as BMP, against ImageMagick's
// `convert page.ppm page.bmp` and a plain copy of the same number of bytes.
// Prints both ratios.
#include "imaging/color/write_bmp.h"
#include "imaging/core/create.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/node.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include "peer_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 5100;
constexpr int kHeight = 6600;
constexpr size_t kLine = size_t(kWidth) * 3;

struct Page {
    std::vector<uint8_t> pixels;
    fs::path dir;
    fs::path ppm;
    size_t bmp_bytes = 0;
};

Page& page() {
    static Page p = [] {
        Page q;
        q.pixels.resize(kLine * kHeight);
        uint32_t s = 12345;
        for (size_t i = 0; i < q.pixels.size(); ++i) {
            s = s * 1103515245u + 12345u;
            q.pixels[i] = uint8_t((i % kLine) / 20 + (s >> 28));
        }
        q.dir = kv::bench::temp_dir("bench_bmp");
        q.ppm = q.dir / "page.ppm";
        FILE* f = std::fopen(q.ppm.c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::fwrite(q.pixels.data(), 1, q.pixels.size(), f);
        std::fclose(f);
        q.bmp_bytes = 54 + ((kLine + 3) / 4 * 4) * kHeight;
        return q;
    }();
    return p;
}

// The page's rows from memory, as the push-scan program hands them on.
class PageReader : public RstRead {
public:
    explicit PageReader(const uint8_t* pixels) : pixels_(pixels) {}
    void header(RstHeader& h) const override {
        h = RstHeader(kWidth, kHeight, 8, 3, rst_color_type_rgb());
    }
    int read(uint8_t* line) override {
        if (next_ >= kHeight) {
            return 0;
        }
        std::memcpy(line, pixels_ + kLine * size_t(next_++), kLine);
        return int(kLine);
    }
    void reset() override { next_ = 0; }

private:
    const uint8_t* pixels_;
    int next_ = 0;
};

void BM_WriteBMP(benchmark::State& state) {
    Page& p = page();
    const fs::path out = p.dir / "ours.bmp";
    for (auto _ : state) {
        RstNodePtr holder(new PageReader(p.pixels.data()));
        RstRoot* reader = rst_create_end(holder);
        FILE* file = std::fopen(out.c_str(), "wb");
        BufferedFileOutputStorage storage(file);
        RstWrite* writer = RstWriteBMP::create(reader, &storage, 300, 300, 0);
        if (!writer || rst_drive_writer(*writer) != 1) {
            state.SkipWithError("writing the BMP failed");
        }
        if (writer) {
            writer->end();
        }
        storage.close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bmp_bytes));
}

void BM_ConvertPeer(benchmark::State& state) {
    Page& p = page();
    const std::string in = p.ppm.string(), out = (p.dir / "peer.bmp").string();
    for (auto _ : state) {
        if (kv::bench::run_seconds({"convert", in, out}) < 0) {
            state.SkipWithError("convert (ImageMagick) did not run");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bmp_bytes));
}

// The same bytes written in row-sized pieces through stdio: the floor.
void BM_PlainCopy(benchmark::State& state) {
    Page& p = page();
    const fs::path out = p.dir / "copy.bin";
    std::vector<uint8_t> header(54 + (kLine + 3) / 4 * 4 - kLine, 0);
    for (auto _ : state) {
        FILE* file = std::fopen(out.c_str(), "wb");
        std::fwrite(header.data(), 1, 54, file);
        for (int y = 0; y < kHeight; ++y) {
            std::fwrite(p.pixels.data() + kLine * size_t(kHeight - 1 - y), 1, kLine, file);
            std::fwrite(header.data(), 1, header.size() - 54, file);
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bmp_bytes));
}

BENCHMARK(BM_WriteBMP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ConvertPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    page();
    kv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.find("BM_WriteBMP"), peer = reporter.find("BM_ConvertPeer"),
                 copy = reporter.find("BM_PlainCopy");
    if (ours > 0 && peer > 0) {
        std::printf("ratio convert / ours: %.2f (above 1: ours is faster)\n", peer / ours);
    }
    if (ours > 0 && copy > 0) {
        std::printf("ratio ours / plain copy: %.2f (1 is the floor)\n", ours / copy);
    }
    fs::remove_all(page().dir);
    benchmark::Shutdown();
    return 0;
}
