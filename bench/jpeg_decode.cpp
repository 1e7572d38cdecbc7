// JPEG decoding of a letter page at 300 and 600 dpi (2550 x 3300, 5100 x
// 6600) beside libjpeg-turbo's TurboJPEG decoder in the same process, on the
// same streams: RGB output of 4:4:4 and 4:2:0 data, gray, progressive 4:2:0,
// and 4:2:0 at 1/4. Ours is what the programs run: the reader node and the
// colour dispatcher's node to RGB over it (gray pages stay gray), every line
// read from the last node; theirs is tjDecompress2 with the integer IDCT and
// plain up-sampling. Both sides run on this thread and are timed by its
// processor time. Each case prints the time ratio ours / TurboJPEG (goal: 1.0
// or less).
#include <benchmark/benchmark.h>

#include <string>
#include <turbojpeg.h>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/jpeg/read_jpeg.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

namespace {

struct Size {
    int width, height;
};
constexpr Size kLetter300{2550, 3300};
constexpr Size kLetter600{5100, 6600};

std::vector<uint8_t> compress(Size size, int components, int subsamp, bool progressive) {
    const std::vector<uint8_t> page =
        kv::test::make_letter_page(size.width, size.height, components);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long bytes = 0;
    int flags = TJFLAG_ACCURATEDCT | (progressive ? TJFLAG_PROGRESSIVE : 0);
    tjCompress2(h, page.data(), size.width, 0, size.height, components == 3 ? TJPF_RGB : TJPF_GRAY,
                &out, &bytes, subsamp, 75, flags);
    std::vector<uint8_t> stream(out, out + bytes);
    tjFree(out);
    tjDestroy(h);
    return stream;
}

// Ours: the reader node, the dispatcher's node to RGB (or gray) over it, and
// every line of that node straight into the page.
bool decode_ours(const std::vector<uint8_t>& jpeg, int scale, std::vector<uint8_t>& out) {
    ByteArrayInputStorage storage(jpeg.data(), int(jpeg.size()));
    RstReadJPEG23Option option;
    option.scale_denominator = scale;
    RstRoot* reader = RstReadJPEG23::create(&storage, nullptr, &option);
    if (!reader) {
        return false;
    }
    const RstColorType* target =
        RstHeader(*reader).samples == 1 ? rst_color_type_gray() : rst_color_type_rgb();
    RstNodePtr node(RstTransformColorTo::create(reader, target));
    RstRead* r = node.as<RstRead>();
    if (!r) {
        return false;
    }
    const RstHeader h(*r);
    const size_t line = size_t(r->line_bytes());
    if (out.size() < line * size_t(h.height)) {
        out.resize(line * size_t(h.height));
    }
    for (int y = 0; y < h.height; ++y) {
        if (r->read(out.data() + size_t(y) * line) != int(line)) {
            return false;
        }
    }
    return true;
}

bool decode_turbo(tjhandle h, const std::vector<uint8_t>& jpeg, Size size, int components,
                  int scale, std::vector<uint8_t>& out) {
    int w = (size.width + scale - 1) / scale, ht = (size.height + scale - 1) / scale;
    out.resize(size_t(w) * ht * 3);
    return tjDecompress2(h, jpeg.data(), (unsigned long)jpeg.size(), out.data(), w, 0, ht,
                         components == 3 ? TJPF_RGB : TJPF_GRAY,
                         TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) == 0;
}

void run(benchmark::State& state, const std::string& name, const std::vector<uint8_t>& jpeg,
         Size size, int components, int scale) {
    // Both sides decode into a buffer that is already in memory.
    std::vector<uint8_t> out(size_t(size.width) * size.height * 3);
    tjhandle h = tjInitDecompress();
    kv::bench::run_rounds(
        state, name + " " + std::to_string(size.width) + "x" + std::to_string(size.height),
        kv::bench::cpu_timed([&] {
            const bool ok = decode_ours(jpeg, scale, out);
            benchmark::DoNotOptimize(out.data());
            return ok;
        }),
        {{"TurboJPEG", kv::bench::cpu_timed([&] {
              const bool ok = decode_turbo(h, jpeg, size, components, scale, out);
              benchmark::DoNotOptimize(out.data());
              return ok;
          })}});
    tjDestroy(h);
}

template <int Dpi> constexpr Size letter() {
    return Dpi == 300 ? kLetter300 : kLetter600;
}

template <int Dpi> void BM_DecodeRgb444(benchmark::State& s) {
    static const auto j = compress(letter<Dpi>(), 3, TJSAMP_444, false);
    run(s, "RGB 4:4:4", j, letter<Dpi>(), 3, 1);
}
template <int Dpi> void BM_DecodeRgb420(benchmark::State& s) {
    static const auto j = compress(letter<Dpi>(), 3, TJSAMP_420, false);
    run(s, "RGB 4:2:0", j, letter<Dpi>(), 3, 1);
}
template <int Dpi> void BM_DecodeGray(benchmark::State& s) {
    static const auto j = compress(letter<Dpi>(), 1, TJSAMP_GRAY, false);
    run(s, "gray", j, letter<Dpi>(), 1, 1);
}
template <int Dpi> void BM_DecodeProgressive420(benchmark::State& s) {
    static const auto j = compress(letter<Dpi>(), 3, TJSAMP_420, true);
    run(s, "progressive 4:2:0", j, letter<Dpi>(), 3, 1);
}
void BM_DecodeScaleQuarter(benchmark::State& s) {
    static const auto j = compress(kLetter300, 3, TJSAMP_420, false);
    run(s, "4:2:0 at 1/4", j, kLetter300, 3, 4);
}

} // namespace

BENCHMARK(BM_DecodeRgb444<300>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeRgb420<300>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeGray<300>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeProgressive420<300>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeRgb444<600>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeRgb420<600>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeGray<600>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeProgressive420<600>)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DecodeScaleQuarter)->Unit(benchmark::kMillisecond)->Iterations(7);

BENCHMARK_MAIN();
