// JPEG decoding of a letter page at 300 dpi (2550 x 3300) beside libjpeg-turbo's
// TurboJPEG decoder in the same process, on the same streams: RGB output of
// 4:4:4 and 4:2:0 data (ours: the reader node and the colour layer's
// YCbCr-to-RGB row; theirs: tjDecompress2 with the integer IDCT and plain
// up-sampling), gray, progressive 4:2:0 and 4:2:0 at 1/4. Each case prints
// the time ratio ours / TurboJPEG (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <turbojpeg.h>
#include <vector>

#include "imaging/color/ipp_primitives.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/node.h"
#include "imaging/jpeg/read_jpeg.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

std::vector<uint8_t> make_page(int components) {
    return kv::test::make_letter_page(kWidth, kHeight, components);
}

std::vector<uint8_t> compress(int components, int subsamp, bool progressive) {
    static const std::vector<uint8_t> rgb = make_page(3), gray = make_page(1);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int flags = TJFLAG_ACCURATEDCT | (progressive ? TJFLAG_PROGRESSIVE : 0);
    tjCompress2(h, components == 3 ? rgb.data() : gray.data(), kWidth, 0, kHeight,
                components == 3 ? TJPF_RGB : TJPF_GRAY, &out, &size, subsamp, 75, flags);
    std::vector<uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return bytes;
}

// Ours: every line through the reader node, colour lines on to RGB.
bool decode_ours(const std::vector<uint8_t>& jpeg, int scale, std::vector<uint8_t>& out) {
    ByteArrayInputStorage storage(jpeg.data(), int(jpeg.size()));
    RstReadJPEG23Option option;
    option.scale_denominator = scale;
    RstNodePtr node(RstReadJPEG23::create(&storage, nullptr, &option));
    RstRead* r = node.as<RstRead>();
    if (!r) {
        return false;
    }
    RstHeader h(*r);
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    std::vector<uint8_t> planes(size_t(h.width) * 3);
    const uint8_t* p[3] = {planes.data(), planes.data() + h.width, planes.data() + 2 * h.width};
    out.resize(size_t(h.width) * h.height * 3);
    for (int y = 0; y < h.height; ++y) {
        r->read(line.data());
        uint8_t* dst = out.data() + size_t(y) * h.width * h.samples;
        if (h.samples == 1) {
            std::copy(line.begin(), line.begin() + h.width, dst);
            continue;
        }
        for (int x = 0; x < h.width; ++x) {
            planes[x] = line[3 * x];
            planes[h.width + x] = line[3 * x + 1];
            planes[2 * h.width + x] = line[3 * x + 2];
        }
        rst_ipp_ycbcr_to_rgb_row(p, 0, dst, 0, h.width);
    }
    return true;
}

bool decode_turbo(tjhandle h, const std::vector<uint8_t>& jpeg, int components, int scale,
                  std::vector<uint8_t>& out) {
    int w = (kWidth + scale - 1) / scale, ht = (kHeight + scale - 1) / scale;
    out.resize(size_t(w) * ht * 3);
    return tjDecompress2(h, jpeg.data(), (unsigned long)jpeg.size(), out.data(), w, 0, ht,
                         components == 3 ? TJPF_RGB : TJPF_GRAY,
                         TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) == 0;
}

void run(benchmark::State& state, const char* name, const std::vector<uint8_t>& jpeg,
         int components, int scale) {
    rst_ipp_init_once();
    // Both sides decode into a buffer that is already in memory.
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
    tjhandle h = tjInitDecompress();
    kv::bench::run_paired(
        state, name, "TurboJPEG",
        [&] {
            const bool ok = decode_ours(jpeg, scale, out);
            benchmark::DoNotOptimize(out.data());
            return ok;
        },
        [&] {
            const bool ok = decode_turbo(h, jpeg, components, scale, out);
            benchmark::DoNotOptimize(out.data());
            return ok;
        });
    tjDestroy(h);
}

void BM_DecodeRgb444(benchmark::State& s) {
    static const auto j = compress(3, TJSAMP_444, false);
    run(s, "RGB 4:4:4", j, 3, 1);
}
void BM_DecodeRgb420(benchmark::State& s) {
    static const auto j = compress(3, TJSAMP_420, false);
    run(s, "RGB 4:2:0", j, 3, 1);
}
void BM_DecodeGray(benchmark::State& s) {
    static const auto j = compress(1, TJSAMP_GRAY, false);
    run(s, "gray", j, 1, 1);
}
void BM_DecodeProgressive420(benchmark::State& s) {
    static const auto j = compress(3, TJSAMP_420, true);
    run(s, "progressive 4:2:0", j, 3, 1);
}
void BM_DecodeScaleQuarter(benchmark::State& s) {
    static const auto j = compress(3, TJSAMP_420, false);
    run(s, "4:2:0 at 1/4", j, 3, 4);
}

} // namespace

BENCHMARK(BM_DecodeRgb444)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_DecodeRgb420)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_DecodeGray)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_DecodeProgressive420)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_DecodeScaleQuarter)->Unit(benchmark::kMillisecond)->Iterations(9);

BENCHMARK_MAIN();
