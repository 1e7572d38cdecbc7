// The LZH encoder beside zlib's deflate at level 6 on the same bytes, in the
// same process, on text, a thumbnail-like bitmap and random bytes (1 MiB
// each), and on the bitmap a Vmz page thumbnail holds (106 x 137 BGR rows of
// a letter page, about 43 KB). Both write their whole output into memory: ours through its
// callback in 1024-byte pieces, zlib through compress2. Prints both times,
// the sizes and the ratio of the times ours / deflate (goal: 1.0 or less),
// and the same again for ours only counting, as the Vmz writer's first pass
// runs.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/tests/lzh_test_support.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

namespace {

struct Sink {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(compressBound(uLong(1 << 22)));
    size_t size = 0;
};

int into_sink(void* user, const uint8_t* bytes, int count) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->size + size_t(count) > sink->bytes.size()) {
        return 0;
    }
    std::memcpy(sink->bytes.data() + sink->size, bytes, size_t(count));
    sink->size += size_t(count);
    return count;
}

// The output size, or -1 after a failure; `deliver` false only counts.
int64_t ours(const std::vector<uint8_t>& in, bool deliver) {
    static LzhEncoder encoder;
    static bool ready = encoder.init() == 0;
    static Sink sink;
    if (!ready) {
        return -1;
    }
    sink.size = 0;
    encoder.start(deliver ? into_sink : nullptr, &sink);
    size_t at = 0;
    while (at < in.size()) {
        const int r = encoder.write(in.data() + at, int(in.size() - at));
        if (r < 0) {
            return -1;
        }
        at += size_t(r);
    }
    int r;
    while ((r = encoder.finish()) > 0) {
    }
    if (r < 0 || (deliver && int64_t(sink.size) != encoder.output_count())) {
        return -1;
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

// range(0) 1: ours delivers its output; 0: ours only counts it.
void run(benchmark::State& state, const char* name, const std::vector<uint8_t>& in) {
    const bool deliver = state.range(0) != 0;
    const int64_t size_ours = ours(in, true), size_zlib = deflate6(in);
    if (size_ours < 0 || ours(in, false) != size_ours || size_zlib < 0) {
        state.SkipWithError("a coder failed");
        return;
    }
    const std::string title = std::string(name) + (deliver ? "" : ", counting only") + " (ours " +
                              std::to_string(size_ours) + " bytes, deflate " +
                              std::to_string(size_zlib) + ")";
    kv::bench::run_paired(
        state, title, "deflate -6", [&] { return ours(in, deliver) == size_ours; },
        [&] { return deflate6(in) == size_zlib; });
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

// A letter page at 200 dpi reduced by cell means to 12.5 dpi, laid out as
// the thumbnail's bitmap file: a 54-byte header, then bottom-up BGR rows
// padded to four bytes.
std::vector<uint8_t> thumbnail_bytes(int seed) {
    constexpr int kW = 1700, kH = 2200, kTw = 106, kTh = 137;
    const std::vector<uint8_t> page = kv::test::make_letter_page(kW, kH, 3, seed);
    const int row = (kTw * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out(54 + size_t(row) * kTh, 0);
    out[0] = 'B';
    out[1] = 'M';
    for (int ty = 0; ty < kTh; ++ty) {
        const int y0 = ty * kH / kTh, y1 = (ty + 1) * kH / kTh;
        uint8_t* dst = out.data() + 54 + size_t(kTh - 1 - ty) * row;
        for (int tx = 0; tx < kTw; ++tx) {
            const int x0 = tx * kW / kTw, x1 = (tx + 1) * kW / kTw;
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        sum += page[(size_t(y) * kW + x) * 3 + c];
                    }
                }
                const unsigned cells = unsigned((y1 - y0) * (x1 - x0));
                dst[tx * 3 + 2 - c] = uint8_t((sum + cells / 2) / cells);
            }
        }
    }
    return out;
}

void BM_Thumbnail(benchmark::State& s) {
    static const auto in = thumbnail_bytes(3);
    run(s, "thumbnail 106x137", in);
}

BENCHMARK(BM_Thumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(201);
BENCHMARK(BM_Text)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_Bitmap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_Random)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(11);

} // namespace

BENCHMARK_MAIN();
