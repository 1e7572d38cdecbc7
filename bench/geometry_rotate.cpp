// Quarter turns by 90 degrees of a 600-dpi Letter RGB page (5100 x 6600) and
// a 300-dpi 1-bit text page (2550 x 3300), in the whole-page and block-wise
// forms, beside libvips' vips_rot in the same process (one thread, memory to
// memory, no operation cache; libvips has no packed 1-bit format, so it turns
// the bilevel page as one byte per pixel) and beside the memory-copy floor,
// one memcpy of the page, every side timed by the process's processor time.
// Prints the ratios ours / libvips (goal: 0.5 or less for RGB) and ours /
// memcpy (goal: 8 or less); without libvips at build time, the copy only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/core/read_raw.h"
#include "imaging/geometry/rotate90.h"
#include "paired_timing.h"

#ifdef KV_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

struct Page {
    int width, height, bits, samples;
    std::vector<uint8_t> px;
    int line_bytes() const { return bits == 1 ? (width + 7) / 8 : width * samples; }
};

const Page& rgb_page() {
    static Page page = [] {
        Page p{5100, 6600, 8, 3, {}};
        p.px.resize(size_t(p.line_bytes()) * p.height);
        uint32_t s = 11;
        for (uint8_t& b : p.px) {
            s = s * 1103515245u + 12345;
            b = uint8_t(s >> 24);
        }
        return p;
    }();
    return page;
}

const Page& text_page() {
    static Page page = [] {
        Page p{2550, 3300, 1, 1, {}};
        p.px.resize(size_t(p.line_bytes()) * p.height);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.line_bytes(); ++x) {
                const bool ink = (y % 60) < 40 && ((x * 5 + y) % 13) < 4;
                p.px[size_t(y) * size_t(p.line_bytes()) + size_t(x)] = ink ? 0x6D : 0;
            }
        }
        return p;
    }();
    return page;
}

// Every side times itself by the process's processor time: libvips turns
// the page on a worker thread of its own, and the machine may be busy.
double now() {
    return kv::bench::process_cpu_seconds();
}

double seconds_since(double t0) {
    return now() - t0;
}

double time_ours(const Page& page, bool block) {
    RstHeader h(page.width, page.height, page.bits, page.samples,
                page.samples == 3 ? rst_color_type_rgb() : rst_color_type_gray_reverse());
    // The destination is made once, outside the timing, like the copy's.
    static std::vector<uint8_t> out;
    out.resize(page.px.size() + size_t(page.width));
    const double t0 = now();
    RstRoot* reader =
        RstReadRawFromByteArray::create(page.px.data(), h, page.line_bytes(), false, false);
    RstNodePtr node(RstRotate90::create(reader, 90, block));
    auto* r = static_cast<RstRead*>(node.get());
    uint8_t* to = out.data();
    int n;
    while ((n = r->read(to)) != 0) {
        to += n;
    }
    benchmark::DoNotOptimize(out.data());
    return seconds_since(t0);
}

double time_copy(const Page& page) {
    std::vector<uint8_t> out(page.px.size());
    const double t0 = now();
    std::memcpy(out.data(), page.px.data(), page.px.size());
    benchmark::DoNotOptimize(out.data());
    return seconds_since(t0);
}

#ifdef KV_HAVE_VIPS
double time_vips(const Page& page) {
    static bool started = [] {
        if (VIPS_INIT("bench_geometry_rotate")) {
            return false;
        }
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        return -1;
    }
    // One byte per pixel for the bilevel page.
    static std::vector<uint8_t> bytes;
    const void* data = page.px.data();
    if (page.bits == 1) {
        bytes.resize(size_t(page.width) * page.height);
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                const uint8_t b = page.px[size_t(y) * page.line_bytes() + size_t(x / 8)];
                bytes[size_t(y) * page.width + x] = (b >> (7 - x % 8)) & 1 ? 0 : 255;
            }
        }
        data = bytes.data();
    }
    const size_t size = size_t(page.width) * page.height * size_t(page.samples);
    const double t0 = now();
    VipsImage* in = vips_image_new_from_memory(data, size, page.width, page.height, page.samples,
                                               VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    size_t written = 0;
    void* mem = nullptr;
    if (in && vips_rot(in, &out, VIPS_ANGLE_D90, nullptr) == 0) {
        mem = vips_image_write_to_memory(out, &written);
    }
    const double s = seconds_since(t0);
    g_free(mem);
    if (out) {
        g_object_unref(out);
    }
    if (in) {
        g_object_unref(in);
    }
    return mem ? s : -1;
}
#endif

// Each side times itself, leaving out the making of its destination.
void run(benchmark::State& state, const char* name, const Page& page, bool block) {
    std::vector<kv::bench::Peer> peers;
#ifdef KV_HAVE_VIPS
    peers.push_back({"libvips", [&] { return time_vips(page); }});
#endif
    peers.push_back({"memcpy", [&] { return time_copy(page); }});
    kv::bench::run_rounds(
        state, name, [&] { return time_ours(page, block); }, peers);
}

void BM_RgbWholePage(benchmark::State& s) {
    run(s, "RGB 5100x6600 by 90, whole page", rgb_page(), false);
}
void BM_RgbBlock(benchmark::State& s) {
    run(s, "RGB 5100x6600 by 90, block-wise", rgb_page(), true);
}
void BM_TextWholePage(benchmark::State& s) {
    run(s, "1-bit 2550x3300 by 90, whole page", text_page(), false);
}
void BM_TextBlock(benchmark::State& s) {
    run(s, "1-bit 2550x3300 by 90, block-wise", text_page(), true);
}

BENCHMARK(BM_RgbWholePage)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_RgbBlock)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_TextWholePage)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_TextBlock)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
