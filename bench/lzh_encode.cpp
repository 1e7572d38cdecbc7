// The LZH encoder beside zlib's deflate at level 6 on the same bytes, in the
// same process, on text, a thumbnail-like bitmap and random bytes (1 MiB
// each). Prints both times, the sizes and the ratio ours / deflate (goal: 1.0
// or less).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/tests/lzh_test_support.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int64_t ours(const std::vector<uint8_t>& in) {
    static LzhEncoder encoder;
    static bool ready = encoder.init() == 0;
    if (!ready) {
        return -1;
    }
    encoder.start(nullptr, nullptr);
    size_t at = 0;
    while (at < in.size()) {
        at += size_t(encoder.write(in.data() + at, int(in.size() - at)));
    }
    while (encoder.finish() > 0) {
    }
    return encoder.output_count();
}

int64_t deflate6(const std::vector<uint8_t>& in) {
    static std::vector<uint8_t> out(compressBound(uLong(1 << 22)));
    uLongf size = uLongf(out.size());
    if (compress2(out.data(), &size, in.data(), uLong(in.size()), 6) != Z_OK) {
        return -1;
    }
    return int64_t(size);
}

void run(benchmark::State& state, const char* name, const std::vector<uint8_t>& in) {
    double best_ours = -1, best_zlib = -1;
    int64_t size_ours = 0, size_zlib = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        size_ours = ours(in);
        const double a = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        size_zlib = deflate6(in);
        const double b = seconds_since(t0);
        best_ours = best_ours < 0 || a < best_ours ? a : best_ours;
        best_zlib = best_zlib < 0 || b < best_zlib ? b : best_zlib;
    }
    state.counters["ours_ms"] = best_ours * 1e3;
    state.counters["deflate_ms"] = best_zlib * 1e3;
    std::printf("%s: ours %.1f ms (%lld bytes), deflate -6 %.1f ms (%lld bytes), ratio %.2f\n",
                name, best_ours * 1e3, static_cast<long long>(size_ours), best_zlib * 1e3,
                static_cast<long long>(size_zlib), best_ours / best_zlib);
}

void BM_Text(benchmark::State& s) {
    static const auto in = lzh_test::text_bytes(1 << 20);
    run(s, "text 1 MiB", in);
}
void BM_Bitmap(benchmark::State& s) {
    static const auto in = lzh_test::bitmap_bytes(1024, 341);
    run(s, "bitmap 1 MiB", in);
}
void BM_Random(benchmark::State& s) {
    static const auto in = lzh_test::random_bytes(1 << 20, 1);
    run(s, "random 1 MiB", in);
}

BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Bitmap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Random)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
