// Our JPEG encoder into memory beside libjpeg-turbo's tjCompress2 in the same
// process, on the same 300-dpi letter page (2550 x 3300): q75 4:4:4, q75 4:2:0
// and gray. Both use the accurate integer DCT; each pair prints both times and
// the ratio ours / turbo (goal: 1.0 or less).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include "ratio_reporter.h"
#include "tests/support/page_generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/jpeg/jpeg_engine.h"

namespace {

// Times our encoder and tjCompress2 in separate benchmarks on one fixed page size, then prints a
// ratio for each pair. Both sides read the same static pages; ours writes through callbacks into a
// Sink reused across iterations, while turbo fills one buffer sized for the worst case. main makes
// the pages, runs the benchmarks through a RatioReporter and looks the times up by name, so its
// table must follow the names of the benchmark functions.
constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

// The first call makes both pages, whichever count it asks for; a count other than 3 gets the gray
// one.
const std::vector<uint8_t>& page(int components) {
    static const std::vector<uint8_t> rgb = kv::test::make_page(kWidth, kHeight, 3);
    static const std::vector<uint8_t> gray = kv::test::make_page(kWidth, kHeight, 1);
    return components == 3 ? rgb : gray;
}

// A memory sink that only grows: the encoder never seeks back on a full page.
struct Sink {
    std::vector<uint8_t> bytes;
    // Where the next byte goes. A seek back moves only this, so bytes.size() still tells the
    // farthest point written.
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
    // Grows only by what runs past the end: with 12 bytes held, pos 10 and n = 5, the size becomes
    // 15, two bytes are replaced and three added.
    if (s->pos + n > s->bytes.size()) {
        s->bytes.resize(s->pos + n);
    }
    std::memcpy(s->bytes.data() + s->pos, b, static_cast<size_t>(n));
    s->pos += n;
    return n;
}
int32_t sink_tell(void* u) {
    return static_cast<int32_t>(static_cast<Sink*>(u)->pos);
}
int sink_seek(void* u, int32_t p) {
    static_cast<Sink*>(u)->pos = static_cast<size_t>(p);
    return 0;
}

// Starts from an emptied sink; clear() keeps the capacity, so later iterations reuse the memory. A
// failed step aborts the whole process, so no partial encode is counted as a result.
size_t encode_ours(Sink& sink, int components, int kind) {
    const std::vector<uint8_t>& px = page(components);
    sink.bytes.clear();
    sink.pos = 0;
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
    // Read after the engine is destroyed, so any bytes written while closing count too.
    return sink.bytes.size();
}

void ours(benchmark::State& state, int components, int kind) {
    Sink sink;
    // Reserved once, outside the timed loop.
    sink.bytes.reserve(8 << 20);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = encode_ours(sink, components, kind);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void turbo(benchmark::State& state, int components, int subsamp) {
    const std::vector<uint8_t>& px = page(components);
    tjhandle h = tjInitCompress();
    // The largest size a JPEG of these dimensions and sampling can need. TJFLAG_NOREALLOC depends
    // on it, as the library then may not enlarge out.
    unsigned long capacity = tjBufSize(kWidth, kHeight, subsamp);
    unsigned char* out = tjAlloc(static_cast<int>(capacity));
    unsigned long size = 0;
    int format = components == 3 ? TJPF_RGB : TJPF_GRAY;
    for (auto _ : state) {
        // size goes in as the capacity and comes back as the JPEG's length, so it is set again
        // before each call.
        size = capacity;
        // The 0 after the width is the pitch and means packed rows: 7650 bytes for RGB, 2550 for
        // gray.
        if (tjCompress2(h, px.data(), kWidth, 0, kHeight, format, &out, &size, subsamp, 75,
                        TJFLAG_NOREALLOC | TJFLAG_ACCURATEDCT) != 0) {
            // SkipWithError does not leave the loop by itself; after the break the buffer and the
            // handle are still released below.
            state.SkipWithError(tjGetErrorStr2(h));
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(size);
    tjFree(out);
    tjDestroy(h);
}

void BM_Ours444(benchmark::State& s) {
    ours(s, 3, 0);
}
void BM_Turbo444(benchmark::State& s) {
    turbo(s, 3, TJSAMP_444);
}
void BM_Ours420(benchmark::State& s) {
    // Kind 2 is our engine's 4:2:0, the partner of TJSAMP_420; kind 0 serves both 4:4:4 and gray.
    ours(s, 3, 2);
}
void BM_Turbo420(benchmark::State& s) {
    turbo(s, 3, TJSAMP_420);
}
void BM_OursGray(benchmark::State& s) {
    ours(s, 1, 0);
}
void BM_TurboGray(benchmark::State& s) {
    turbo(s, 1, TJSAMP_GRAY);
}

// The library picks the iteration count to fill the minimum time of one second.
BENCHMARK(BM_Ours444)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Turbo444)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Ours420)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Turbo420)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OursGray)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TurboGray)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    page(3); // the pages are made once, outside the timed loops
    page(1);
    kv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* pairs[3][3] = {{"BM_Ours444", "BM_Turbo444", "rgb 4:4:4 q75"},
                               {"BM_Ours420", "BM_Turbo420", "rgb 4:2:0 q75"},
                               {"BM_OursGray", "BM_TurboGray", "gray q75"}};
    for (const auto& p : pairs) {
        double a = reporter.find(p[0]), b = reporter.find(p[1]);
        // Prints a pair only when both times are positive, which also rules out dividing by zero.
        // 30 ms against 40 ms gives 0.75: ours is faster.
        if (a > 0 && b > 0) {
            std::printf("%s: ours %.1f ms, turbo %.1f ms, ratio %.2f\n", p[2], a, b, a / b);
        }
    }
    benchmark::Shutdown();
    return 0;
}
