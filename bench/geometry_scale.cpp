// Scaling of an A4 page at 300 dpi (2480 x 3508): the PDF writer's thumbnail
// chain (area reduction by 33, linear interpolation to 74 x 105) on an RGB and
// a 1-bit page, the Vmz writer's thumbnail (pixel-proportional to 12.5 dpi),
// and 300 to 200 dpi resizes by pixel-proportional and linear scaling. Beside
// each: libvips in the same process (one thread, memory to memory, no
// operation cache) when it was found at build time, and Pillow timed inside
// one Python process on the same page, taking its turns with ours. Prints
// the time ratio ours / each peer (goal: 1.0 or less against the faster).
#include <benchmark/benchmark.h>

#include "paired_timing.h"
#include "peer_tool.h"
#include "python_peer.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "imaging/core/read_raw.h"
#include "imaging/geometry/scale.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "tests/support/files.h"
#include "tests/support/pnm.h"

#ifdef KV_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

// The target sizes in the vips branches, the Pillow script and the benchmarks below are worked out
// from these two numbers, so a change here has to be carried through to all of them.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

struct Page {
    int samples;
    int bits;
    std::vector<uint8_t> px;
    // 7440 bytes for an RGB row; 310 for a 1-bit row, where 2480 / 8 leaves no padding bits.
    int line_bytes() const { return bits == 1 ? (kWidth + 7) / 8 : kWidth * samples; }
};

// Built once from a fixed seed, so each run of the program scales the same pixels: a slow wave,
// shifted by 700 columns per channel, with a little noise and text-like marks in the first 50 of
// every 80 rows.
const Page& rgb_page() {
    static Page page = [] {
        Page p{3, 8, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
        uint32_t s = 7;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                s = s * 1103515245u + 12345;
                const bool text = (y % 80) < 50 && ((x * 7 + y * 3) % 19 < 5);
                for (int c = 0; c < 3; ++c) {
                    double v = 128 + 110 * std::sin((x + 700 * c) * 0.003) * std::cos(y * 0.002);
                    // Marks get 20, 70 and 120 in the three channels. Elsewhere the wave stays
                    // within 128 +/- 110 and the noise adds 0 to 3, one value for all channels of
                    // a pixel.
                    int iv = text ? 20 + 50 * c : int(v) + int((s >> 16) & 3);
                    p.px[(size_t(y) * kWidth + x) * 3 + c] = uint8_t(iv < 0     ? 0
                                                                     : iv > 255 ? 255
                                                                                : iv);
                }
            }
        }
        return p;
    }();
    return page;
}

const Page& bilevel_page() {
    static Page page = [] {
        const Page& rgb = rgb_page();
        Page p{1, 1, std::vector<uint8_t>(size_t((kWidth + 7) / 8) * kHeight)};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Tests the first channel only. The marks have 20 there and always become ink; so
                // do the dark parts of the wave, where the sine-cosine product is below about
                // -0.25.
                if (rgb.px[(size_t(y) * kWidth + x) * 3] < 100) {
                    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. The
                    // buffer starts zeroed, so only ink has to be written.
                    p.px[size_t(y) * p.line_bytes() + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                }
            }
        }
        return p;
    }();
    return page;
}

// The bilevel page as 0 and 255 bytes, for the peers.
const std::vector<uint8_t>& bilevel_bytes() {
    // A set bit is ink and becomes 0. Only the libvips side takes these bytes; Pillow is given the
    // packed bits and widens them itself.
    static std::vector<uint8_t> bytes = [] {
        const Page& p = bilevel_page();
        std::vector<uint8_t> out(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool one =
                    p.px[size_t(y) * p.line_bytes() + size_t(x / 8)] & (0x80 >> (x % 8));
                out[size_t(y) * kWidth + x] = one ? 0 : 255;
            }
        }
        return out;
    }();
    return bytes;
}

using Chain = std::function<RstRoot*(RstRoot*)>;

// Runs a chain over the page from memory and drains it.
bool run_ours(const Page& page, const Chain& chain) {
    RstHeader h(kWidth, kHeight, page.bits, page.samples,
                page.samples == 3 ? rst_color_type_rgb() : rst_color_type_gray_reverse());
    RstRoot* reader =
        RstReadRawFromByteArray::create(page.px.data(), h, page.line_bytes(), false, false);
    // The node returned by the chain is the end of the pipeline and the one that is read; a null
    // one makes the run fail below.
    RstNodePtr node(chain(reader));
    auto* r = static_cast<RstRead*>(node.get());
    if (!r) {
        return false;
    }
    // Sized by the last node, whose rows are the scaled ones. Each read overwrites the same row,
    // so the result is not kept.
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    while (r->read(line.data()) != 0) {
    }
    return true;
}

#ifdef KV_HAVE_VIPS
// Seconds of one run of a vips pipeline; -1 on failure.
double time_vips(const Page& page, const std::string& op) {
    // Runs once and keeps its outcome: after a failed start every later call returns -1 without
    // trying again.
    static bool started = [] {
        if (VIPS_INIT("bench_geometry_scale")) {
            return false;
        }
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        return -1;
    }
    const bool bits = page.bits == 1;
    // bilevel_bytes() builds its buffer on first use, which happens here, before the clock starts.
    const void* data = bits ? bilevel_bytes().data() : page.px.data();
    const int bands = bits ? 1 : page.samples;
    auto t0 = std::chrono::steady_clock::now();
    // libvips uses this memory without copying it, so the pixels must outlive the image; both
    // possible sources are static.
    VipsImage* in = vips_image_new_from_memory(data, size_t(kWidth) * kHeight * size_t(bands),
                                               kWidth, kHeight, bands, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    int fail = 0;
    if (op == "pdf") {
        VipsImage* shrunk = nullptr;
        // The second factor comes from the real size of the shrunk image, so the result is 74 x
        // 105 however the division by 33 was rounded. If the shrink fails, || stops before shrunk
        // is read.
        fail = vips_shrink(in, &shrunk, 33.0, 33.0, nullptr) ||
               vips_resize(shrunk, &out, 74.0 / shrunk->Xsize, "vscale", 105.0 / shrunk->Ysize,
                           "kernel", VIPS_KERNEL_LINEAR, nullptr);
        if (shrunk) {
            g_object_unref(shrunk);
        }
    } else if (op == "vmz") {
        fail = vips_shrink(in, &out, double(kWidth) / 103, double(kHeight) / 146, nullptr);
    } else if (op == "pp200") {
        fail = vips_shrink(in, &out, 1.5, 1.5, nullptr);
    } else {
        // Any name not matched above ends up here, "li200" among them, so a new operation needs
        // its own branch before this one.
        fail = vips_resize(in, &out, 2.0 / 3.0, "kernel", VIPS_KERNEL_LINEAR, nullptr);
    }
    size_t size = 0;
    // libvips evaluates lazily: the calls above mostly set up the pipeline, and the pixels are
    // computed here. The clock therefore has to be read after this step.
    void* mem = fail ? nullptr : vips_image_write_to_memory(out, &size);
    g_free(mem);
    if (out) {
        g_object_unref(out);
    }
    g_object_unref(in);
    if (fail || !mem) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
#endif

// Pillow in one Python process, on the same pages read once.
kv::bench::PythonPeer& pillow() {
    // Must come before peer, whose initializer writes the page files into this directory.
    static const std::string dir = kv::bench::temp_dir("scalebench");
    static kv::bench::PythonPeer peer = [] {
        kv::test::Pnm rgb;
        rgb.kind = '6';
        rgb.width = kWidth;
        rgb.height = kHeight;
        rgb.pixels = rgb_page().px;
        kv::test::write_bytes(dir + "/rgb.ppm", kv::test::pnm_bytes(rgb));
        kv::test::Pnm bits;
        // Kind 4 is the packed PBM format, with 1 for black and the leftmost pixel in the highest
        // bit. That is the layout of bilevel_page(), so its bytes go in unchanged.
        bits.kind = '4';
        bits.width = kWidth;
        bits.height = kHeight;
        bits.pixels = bilevel_page().px;
        kv::test::write_bytes(dir + "/bits.pbm", kv::test::pnm_bytes(bits));
        // Image.open reads lazily, so load() decodes both pages up front and keeps that out of the
        // timed operations. The order of the files in the argument list must match args[0] and
        // args[1].
        return kv::bench::PythonPeer(R"(from PIL import Image
rgb = Image.open(args[0]); rgb.load()
bits = Image.open(args[1]); bits.load()
ops['pdf_rgb'] = lambda: rgb.reduce(33).resize((74, 105), Image.BILINEAR)
ops['pdf_bits'] = lambda: bits.convert('L').reduce(33).resize((74, 105), Image.BILINEAR)
ops['vmz'] = lambda: rgb.resize((103, 146), Image.BOX)
ops['pp200'] = lambda: rgb.resize((1653, 2338), Image.BOX)
ops['li200'] = lambda: rgb.resize((1653, 2338), Image.BILINEAR)
)",
                                     {dir + "/rgb.ppm", dir + "/bits.pbm"});
    }();
    return peer;
}

void run(benchmark::State& state, const char* name, const Page& page, const Chain& chain,
         const std::string& vips_op, const std::string& pillow_op) {
    std::vector<kv::bench::Peer> peers;
#ifdef KV_HAVE_VIPS
    // time_vips returns its own seconds, or -1 on failure, so it is not wrapped in timed() as
    // run_ours is, which only reports success.
    peers.push_back({"libvips", [&] { return time_vips(page, vips_op); }});
#else
    (void)vips_op;
#endif
    // Without this operation on the Python side, the comparison goes on with the remaining peers.
    if (pillow().has(pillow_op)) {
        peers.push_back({"Pillow", pillow().side(pillow_op)});
    }
    kv::bench::run_rounds(state, name, kv::bench::timed([&] { return run_ours(page, chain); }),
                          peers);
}

RstRoot* pdf_chain(RstRoot* in) {
    // The first pair of numbers is the reduction factor, the second the final size in pixels.
    // Reducing by 33 leaves about 75 x 106, so the interpolation only makes a small last step.
    return RstScaleLI::create(RstScaleIAR::create(in, 33, 33), 74, 105);
}

void BM_PdfThumbnailRgb(benchmark::State& s) {
    run(s, "PDF thumbnail, RGB", rgb_page(), pdf_chain, "pdf", "pdf_rgb");
}
void BM_PdfThumbnailBilevel(benchmark::State& s) {
    run(
        s, "PDF thumbnail, 1-bit", bilevel_page(),
        [](RstRoot* in) { return pdf_chain(RstConvertBits1To8::create(in, 255, 0)); }, "pdf",
        "pdf_bits");
}
void BM_VmzThumbnail(benchmark::State& s) {
    run(
        s, "Vmz thumbnail (PP to 12.5 dpi)", rgb_page(),
        [](RstRoot* in) { return RstScalePP::create(in, 103, 146); }, "vmz", "vmz");
}
void BM_PixelProportional200(benchmark::State& s) {
    run(
        s, "PP 300 to 200 dpi", rgb_page(),
        [](RstRoot* in) { return RstScalePP::create(in, 1653, 2338); }, "pp200", "pp200");
}
void BM_Linear200(benchmark::State& s) {
    run(
        s, "LI 300 to 200 dpi", rgb_page(),
        [](RstRoot* in) { return RstScaleLI::create(in, 1653, 2338); }, "li200", "li200");
}

// Iterations fixes the number of passes, where the library would otherwise choose one from the
// measured time.
BENCHMARK(BM_PdfThumbnailRgb)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_PdfThumbnailBilevel)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_VmzThumbnail)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_PixelProportional200)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Linear200)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
