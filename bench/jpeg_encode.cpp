// JPEG encoding of a letter page at 300 dpi (2550 x 3300) beside libjpeg-turbo's
// cjpeg on the same pixels: q75 4:4:4, q75 4:2:0 and the gray page. Each run
// prints the time ratio ours / cjpeg (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include "peer_tool.h"
#include "tests/support/page_generator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/jpeg/jpeg_engine.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

std::vector<uint8_t> make_page(int components) {
    return kv::test::make_page(kWidth, kHeight, components);
}

struct Sink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

int sink_put(void* u, int b) {
    Sink* s = static_cast<Sink*>(u);
    if (s->pos == s->bytes.size()) {
        s->bytes.push_back(static_cast<uint8_t>(b));
    } else {
        s->bytes[s->pos] = static_cast<uint8_t>(b);
    }
    ++s->pos;
    return 1;
}
int32_t sink_write(void* u, const void* p, int32_t n) {
    Sink* s = static_cast<Sink*>(u);
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (s->pos == s->bytes.size()) {
        s->bytes.insert(s->bytes.end(), b, b + n);
        s->pos += n;
        return n;
    }
    for (int32_t i = 0; i < n; ++i) {
        sink_put(u, b[i]);
    }
    return n;
}
int32_t sink_tell(void* u) {
    return static_cast<int32_t>(static_cast<Sink*>(u)->pos);
}
int sink_seek(void* u, int32_t p) {
    static_cast<Sink*>(u)->pos = static_cast<size_t>(p);
    return 0;
}

size_t encode(const std::vector<uint8_t>& px, int components, int kind) {
    Sink sink;
    sink.bytes.reserve(4 << 20);
    RstJPEGEngineIO io{sink_put, sink_write, sink_tell, sink_seek, nullptr, nullptr};
    int status = 0;
    RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &sink, kWidth, kHeight, 300, 300,
                                           components, kind, 75, 1, nullptr, nullptr, &status);
    if (!e || rst_jpeg_enc_start(e) != 1) {
        std::abort();
    }
    size_t stride = static_cast<size_t>(kWidth) * components;
    for (int y = 0; y < kHeight; ++y) {
        if (rst_jpeg_enc_put_line(e, px.data() + stride * y) != 1) {
            std::abort();
        }
    }
    if (rst_jpeg_enc_destroy(e) != 1) {
        std::abort();
    }
    return sink.bytes.size();
}

std::string temp_dir() {
    return kv::bench::temp_dir("jpegbench");
}

// Seconds for one cjpeg run on the PNM (best of three), or -1.
double time_cjpeg(const std::string& input, const char* sample) {
    std::vector<std::string> argv = {"cjpeg", "-baseline", "-quality", "75",       "-dct",
                                     "int",   "-restart",  "1",        "-outfile", "/dev/null"};
    if (sample) {
        argv.push_back("-sample");
        argv.push_back(sample);
    }
    argv.push_back(input);
    return kv::bench::run_seconds(std::move(argv), 3);
}

void run(benchmark::State& state, const char* name, int components, int kind, const char* sample) {
    static std::vector<uint8_t> rgb = make_page(3), gray = make_page(1);
    const std::vector<uint8_t>& px = components == 3 ? rgb : gray;
    std::string dir = temp_dir();
    std::string pnm = dir + (components == 3 ? "/page.ppm" : "/page.pgm");
    {
        std::ofstream f(pnm, std::ios::binary);
        f << (components == 3 ? "P6" : "P5") << "\n" << kWidth << " " << kHeight << "\n255\n";
        f.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
    }
    double peer = time_cjpeg(pnm, sample);
    std::filesystem::remove_all(dir);
    size_t bytes = 0;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bytes = encode(px, components, kind);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    double ours = total / n;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["cjpeg_ms"] = peer * 1000;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    std::printf("%s: ours %.1f ms, cjpeg %.1f ms, ratio %.2f\n", name, ours * 1000, peer * 1000,
                peer > 0 ? ours / peer : 0.0);
}

void BM_JpegRgb444(benchmark::State& s) {
    run(s, "rgb 4:4:4 q75", 3, 0, "1x1");
}
void BM_JpegRgb420(benchmark::State& s) {
    run(s, "rgb 4:2:0 q75", 3, 2, "2x2");
}
void BM_JpegGray(benchmark::State& s) {
    run(s, "gray q75", 1, 0, nullptr);
}

BENCHMARK(BM_JpegRgb444)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegRgb420)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegGray)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
