// JPEG encoding into memory of letter pages at 300 dpi (2550 x 3300) and
// 600 dpi (5100 x 6600) beside libjpeg-turbo encoding the same pixels into
// memory in this process (jpeg_mem_dest, the integer DCT, standard Huffman
// tables and a restart marker per MCU row, as ours writes): q75 4:4:4, q75
// 4:2:0 and gray. Both run alternately in one loop; each prints both times
// and the ratio ours / libjpeg-turbo (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/jpeg/jpeg_engine.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

namespace {

// Times our JPEG encoder and libjpeg-turbo on the same generated page and reports the size each
// one wrote. Each registered benchmark turns its arguments into a Case; run fetches the cached
// pixels and hands run_paired one closure per encoder. Our engine takes the page row by row and
// writes through four callbacks that share a Sink: at the end of its bytes they append, before the
// end they overwrite. libjpeg-turbo fills a buffer it allocates itself.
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
    // At the end the whole block is appended at once. After a seek back the bytes go singly
    // through sink_put, which overwrites until it reaches the end and then appends: with 12 bytes
    // held, pos 10 and n = 5, two are replaced and three added.
    if (s->pos == s->bytes.size()) {
        s->bytes.insert(s->bytes.end(), b, b + n);
        s->pos += size_t(n);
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

// kind and h0 x v0 state the same sampling in two notations and must agree, or the two encoders
// would do different work.
struct Case {
    int width, height, components, kind; // kind: our sampling code (0 4:4:4, 2 4:2:0)
    int h0, v0;                          // libjpeg's sampling of the first component
};

bool encode_ours(const Case& c, const std::vector<uint8_t>& px, size_t& bytes) {
    Sink sink;
    // Room for 8388608 bytes, so smaller output never makes the vector move its contents while
    // encoding.
    sink.bytes.reserve(8 << 20);
    RstJPEGEngineIO io{sink_put, sink_write, sink_tell, sink_seek, nullptr, nullptr};
    int status = 0;
    RstJPEGEngine* e =
        rst_jpeg_enc_create(&io, nullptr, nullptr, &sink, c.width, c.height, 300, 300, c.components,
                            c.kind, 75, 1, nullptr, nullptr, &status);
    if (!e || rst_jpeg_enc_start(e) != 1) {
        return false;
    }
    // Rows are packed without padding: 2550 RGB pixels take 7650 bytes, so row 2 starts at byte
    // 15300.
    const size_t stride = size_t(c.width) * size_t(c.components);
    for (int y = 0; y < c.height; ++y) {
        if (rst_jpeg_enc_put_line(e, px.data() + stride * size_t(y)) != 1) {
            return false;
        }
    }
    bytes = sink.pos;
    return rst_jpeg_enc_destroy(e) == 1;
}

bool encode_libjpeg(const Case& c, const std::vector<uint8_t>& px, size_t& bytes) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Must be set before jpeg_create_compress, which can already report errors through it. The
    // standard handler ends the process on a fatal error instead of returning here.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Given a null buffer and size 0, the library allocates and enlarges the output; out and size
    // are final only after jpeg_finish_compress, and the caller frees out.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(c.width);
    cinfo.image_height = JDIMENSION(c.height);
    cinfo.input_components = c.components;
    cinfo.in_color_space = c.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Reads in_color_space, so that comes first, and resets the other parameters, so the settings
    // below must follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.restart_in_rows = 1;
    // The defaults give RGB input 2 x 2 here, so 4:4:4 has to set 1 x 1. The chroma components
    // stay at 1 x 1.
    cinfo.comp_info[0].h_samp_factor = c.h0;
    cinfo.comp_info[0].v_samp_factor = c.v0;
    cinfo.density_unit = 1;
    cinfo.X_density = cinfo.Y_density = 300;
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(c.width) * size_t(c.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(px.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    bytes = size;
    std::free(out);
    return size > 0;
}

// Each page sits behind its own pointer, so references returned earlier stay valid when the cache
// grows and moves its entries.
const std::vector<uint8_t>& pixels(int width, int height, int components) {
    static std::vector<std::tuple<int, int, int, std::unique_ptr<std::vector<uint8_t>>>> cache;
    for (auto& [w, h, n, p] : cache) {
        if (w == width && h == height && n == components) {
            return *p;
        }
    }
    cache.emplace_back(
        width, height, components,
        std::make_unique<std::vector<uint8_t>>(kv::test::make_page(width, height, components, 11)));
    return *std::get<3>(cache.back());
}

// The page is fetched before the pairing starts, which keeps its making out of the timed closures.
void run(benchmark::State& state, const char* name, Case c) {
    const std::vector<uint8_t>& px = pixels(c.width, c.height, c.components);
    size_t ours = 0, theirs = 0;
    kv::bench::run_paired(
        state, std::string(name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height),
        "libjpeg-turbo", [&] { return encode_ours(c, px, ours); },
        [&] { return encode_libjpeg(c, px, theirs); });
    state.counters["bytes"] = double(ours);
    state.counters["peer_bytes"] = double(theirs);
}

void BM_JpegRgb444(benchmark::State& s) {
    run(s, "rgb 4:4:4 q75", {int(s.range(0)), int(s.range(1)), 3, 0, 1, 1});
}
void BM_JpegRgb420(benchmark::State& s) {
    // Both notations mean 4:2:0, with MCUs of 16 x 16 pixels: 2550 columns need 160 of them, the
    // last one partly filled.
    run(s, "rgb 4:2:0 q75", {int(s.range(0)), int(s.range(1)), 3, 2, 2, 2});
}
void BM_JpegGray(benchmark::State& s) {
    run(s, "gray q75", {int(s.range(0)), int(s.range(1)), 1, 0, 1, 1});
}

BENCHMARK(BM_JpegRgb444)
    ->Args({2550, 3300})
    ->Args({5100, 6600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_JpegRgb420)
    ->Args({2550, 3300})
    ->Args({5100, 6600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_JpegGray)
    ->Args({2550, 3300})
    ->Args({5100, 6600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
