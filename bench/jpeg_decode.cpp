// JPEG decoding beside libjpeg-turbo's TurboJPEG decoder in the same process,
// on the same streams, at 300 and 600 dpi (2550 x 3300, 5100 x 6600), on two
// kinds of page made at run time: a letter page (text on a smooth ground,
// whose blocks are mostly flat) and a dense, photograph-like page (most
// blocks of every component keep many AC coefficients). Each is coded as
// cjpeg codes by default (quality 75, integer DCT, the standard Huffman
// tables) at 4:4:4, 4:2:0 and 4:2:2, as gray, and as progressive 4:2:0; the
// 4:2:0 streams at 300 dpi are decoded at 1/2, 1/4 and 1/8 too. Ours is what
// the programs run: the reader node and the colour dispatcher's node to RGB
// over it (gray pages stay gray), every line read from the last node; theirs
// is tjDecompress2 with the integer IDCT and plain up-sampling. Both sides run
// on this thread and are timed by its processor time. Each case prints the
// time ratio ours / TurboJPEG (goal: 1.0 or less).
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

enum class Page { letter, dense };

const char* page_name(Page p) {
    return p == Page::letter ? "letter" : "dense";
}

// The pixels of a page; the last one made is kept, as the cases of one page
// and size follow each other.
const std::vector<uint8_t>& pixels(Page p, Size size, int components) {
    static struct {
        Page page = Page::letter;
        int width = 0, height = 0, components = 0;
        std::vector<uint8_t> px;
    } last;
    if (last.page != p || last.width != size.width || last.height != size.height ||
        last.components != components) {
        last.px.clear();
        last.px.shrink_to_fit();
        last.px = p == Page::letter
                      ? kv::test::make_letter_page(size.width, size.height, components)
                      : kv::test::make_dense_page(size.width, size.height, components);
        last.page = p;
        last.width = size.width;
        last.height = size.height;
        last.components = components;
    }
    return last.px;
}

std::vector<uint8_t> compress(Page p, Size size, int components, int subsamp, bool progressive) {
    const std::vector<uint8_t>& page = pixels(p, size, components);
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

void run(benchmark::State& state, Page p, const std::string& form, const std::vector<uint8_t>& jpeg,
         Size size, int components, int scale) {
    // Both sides decode into a buffer that is already in memory.
    std::vector<uint8_t> out(size_t(size.width) * size.height * 3);
    tjhandle h = tjInitDecompress();
    kv::bench::run_rounds(state,
                          std::string(page_name(p)) + " " + form + " " +
                              std::to_string(size.width) + "x" + std::to_string(size.height),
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

template <int Dpi> constexpr Size page_size() {
    return Dpi == 300 ? kLetter300 : kLetter600;
}

template <Page P, int Dpi> void BM_DecodeRgb444(benchmark::State& s) {
    static const auto j = compress(P, page_size<Dpi>(), 3, TJSAMP_444, false);
    run(s, P, "RGB 4:4:4", j, page_size<Dpi>(), 3, 1);
}
template <Page P, int Dpi> void BM_DecodeRgb420(benchmark::State& s) {
    static const auto j = compress(P, page_size<Dpi>(), 3, TJSAMP_420, false);
    run(s, P, "RGB 4:2:0", j, page_size<Dpi>(), 3, 1);
}
template <Page P, int Dpi> void BM_DecodeRgb422(benchmark::State& s) {
    static const auto j = compress(P, page_size<Dpi>(), 3, TJSAMP_422, false);
    run(s, P, "RGB 4:2:2", j, page_size<Dpi>(), 3, 1);
}
template <Page P, int Dpi> void BM_DecodeGray(benchmark::State& s) {
    static const auto j = compress(P, page_size<Dpi>(), 1, TJSAMP_GRAY, false);
    run(s, P, "gray", j, page_size<Dpi>(), 1, 1);
}
template <Page P, int Dpi> void BM_DecodeProgressive420(benchmark::State& s) {
    static const auto j = compress(P, page_size<Dpi>(), 3, TJSAMP_420, true);
    run(s, P, "progressive 4:2:0", j, page_size<Dpi>(), 3, 1);
}
template <Page P, int Scale> void BM_DecodeScaled420(benchmark::State& s) {
    static const auto j = compress(P, kLetter300, 3, TJSAMP_420, false);
    run(s, P, "4:2:0 at 1/" + std::to_string(Scale), j, kLetter300, 3, Scale);
}

} // namespace

#define KV_JPEG_DECODE_CASES(P, Dpi)                                                               \
    BENCHMARK(BM_DecodeRgb444<P, Dpi>)->Unit(benchmark::kMillisecond)->Iterations(7);              \
    BENCHMARK(BM_DecodeRgb420<P, Dpi>)->Unit(benchmark::kMillisecond)->Iterations(7);              \
    BENCHMARK(BM_DecodeRgb422<P, Dpi>)->Unit(benchmark::kMillisecond)->Iterations(7);              \
    BENCHMARK(BM_DecodeGray<P, Dpi>)->Unit(benchmark::kMillisecond)->Iterations(7);                \
    BENCHMARK(BM_DecodeProgressive420<P, Dpi>)->Unit(benchmark::kMillisecond)->Iterations(7)
#define KV_JPEG_SCALED_CASES(P)                                                                    \
    BENCHMARK(BM_DecodeScaled420<P, 2>)->Unit(benchmark::kMillisecond)->Iterations(7);             \
    BENCHMARK(BM_DecodeScaled420<P, 4>)->Unit(benchmark::kMillisecond)->Iterations(7);             \
    BENCHMARK(BM_DecodeScaled420<P, 8>)->Unit(benchmark::kMillisecond)->Iterations(7)

KV_JPEG_DECODE_CASES(Page::letter, 300);
KV_JPEG_SCALED_CASES(Page::letter);
KV_JPEG_DECODE_CASES(Page::letter, 600);
KV_JPEG_DECODE_CASES(Page::dense, 300);
KV_JPEG_SCALED_CASES(Page::dense);
KV_JPEG_DECODE_CASES(Page::dense, 600);

BENCHMARK_MAIN();
