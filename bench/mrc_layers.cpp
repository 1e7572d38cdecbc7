// The layer makers on the 2550 x 3300 letter page (300 dpi), its text
// strokes as the mask: the foreground in 16 x 16 blocks beside libvips
// computing the same masked block means (vips_multiply, vips_shrink,
// vips_divide, vips_zoom), the pixel background (mode 0) beside libvips'
// 5 x 5 dilation of the mask (vips_morph) with the same mean of the paper
// in each 5 x 5 window (vips_conv, vips_divide, vips_ifthenelse), its mask
// widening alone beside the 5 x 5 dilation alone, and the block background
// (mode 1) beside the 3 x 3 dilation with the paper's block means. libvips runs in this process,
// one worker, memory to memory, no operation cache; ours and the peer run alternately in one loop,
// each from its input in memory. Every ratio is ours / peer of the medians (goal: 1.0 or less); the
// mask counter tells how many mask lines ours read again (goal: 0).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/read_decorator.h"
#include "imaging/core/read_raw.h"
#include "imaging/mrc/expand_mask.h"
#include "imaging/mrc/make_back.h"
#include "imaging/mrc/make_fore.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

#ifdef KV_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kMaskLine = (kWidth + 7) / 8;

const std::vector<uint8_t>& image_page() {
    static const std::vector<uint8_t> page = kv::test::make_letter_page(kWidth, kHeight, 3);
    return page;
}

// The dark strokes of the page: 1 bit a pixel (ours), 0/1 and 0/255 bytes
// (the peer's).
struct Mask {
    std::vector<uint8_t> bits, ones, bytes;
};

const Mask& mask() {
    static const Mask m = [] {
        Mask k{std::vector<uint8_t>(size_t(kMaskLine) * kHeight, 0),
               std::vector<uint8_t>(size_t(kWidth) * kHeight, 0),
               std::vector<uint8_t>(size_t(kWidth) * kHeight, 0)};
        const std::vector<uint8_t>& page = image_page();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const size_t at = size_t(y) * kWidth + size_t(x);
                if (page[at * 3] < 96) {
                    k.bits[size_t(y) * kMaskLine + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                    k.ones[at] = 1;
                    k.bytes[at] = 255;
                }
            }
        }
        size_t ink = 0;
        for (uint8_t v : k.ones) {
            ink += v;
        }
        std::printf("letter page mask: %.1f %% ink\n", 100.0 * double(ink) / double(k.ones.size()));
        return k;
    }();
    return m;
}

// Counts the lines asked of the mask beyond one pass, and its resets.
class CountingRead : public RstReadDecorator {
public:
    static RstRoot* create(RstRoot* input, long* extra) {
        RstInputGuard guard(input);
        return rst_create_end(new CountingRead(input, extra), guard);
    }
    int read(uint8_t* line) override {
        if (++lines_ > kHeight) {
            ++*extra_;
        }
        return RstReadDecorator::read(line);
    }
    void reset() override {
        ++*extra_;
        RstReadDecorator::reset();
    }

private:
    CountingRead(RstRoot* input, long* extra) : RstReadDecorator(input), extra_(extra) {}
    long* extra_;
    int lines_ = 0;
};

RstRoot* image_reader(const RstColorType* type) {
    RstHeader h(kWidth, kHeight, 8, 3, type);
    return RstReadRawFromByteArray::create(image_page().data(), h, kWidth * 3, false, false);
}

RstRoot* mask_reader(long* extra) {
    RstHeader h(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse());
    return CountingRead::create(
        RstReadRawFromByteArray::create(mask().bits.data(), h, kMaskLine, false, false), extra);
}

long g_mask_extra = 0;

bool drain(RstRoot* node) {
    RstNodePtr held(node);
    auto* r = held.as<RstRead>();
    if (!r) {
        return false;
    }
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    int rows = 0;
    while (r->read(line.data()) > 0) {
        ++rows;
    }
    benchmark::DoNotOptimize(line.data());
    return rows == kHeight;
}

#ifdef KV_HAVE_VIPS

bool vips_ready() {
    static const bool ready = [] {
        if (VIPS_INIT("bench_mrc_layers")) {
            return false;
        }
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    return ready;
}

// Unreferences every image made for one run.
struct Images {
    std::vector<VipsImage*> all;
    VipsImage* keep(VipsImage* i) {
        all.push_back(i);
        return i;
    }
    ~Images() {
        for (VipsImage* i : all) {
            if (i) {
                g_object_unref(i);
            }
        }
    }
};

VipsImage* from(Images& k, const std::vector<uint8_t>& px, int bands) {
    return k.keep(vips_image_new_from_memory(px.data(), px.size(), kWidth, kHeight, bands,
                                             VIPS_FORMAT_UCHAR));
}

bool to_memory(VipsImage* out) {
    size_t size = 0;
    void* mem = out ? vips_image_write_to_memory(out, &size) : nullptr;
    g_free(mem);
    return mem != nullptr;
}

// The mean of `image` over the pixels where `weight` is 1, block by block,
// zoomed back to the page; null after a failure.
VipsImage* block_means(Images& k, VipsImage* image, VipsImage* weight, int side) {
    VipsImage *product = nullptr, *sum = nullptr, *count = nullptr, *mean = nullptr,
              *zoomed = nullptr;
    if (vips_multiply(image, weight, &product, nullptr) || !k.keep(product) ||
        vips_shrink(product, &sum, side, side, nullptr) || !k.keep(sum) ||
        vips_shrink(weight, &count, side, side, nullptr) || !k.keep(count) ||
        vips_divide(sum, count, &mean, nullptr) || !k.keep(mean) ||
        vips_zoom(mean, &zoomed, side, side, nullptr) || !k.keep(zoomed)) {
        return nullptr;
    }
    return zoomed;
}

VipsImage* square(Images& k, int side, double value) {
    VipsImage* m = k.keep(vips_image_new_matrix(side, side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            *VIPS_MATRIX(m, x, y) = value;
        }
    }
    return m;
}

bool vips_fore() {
    Images k;
    VipsImage* zoomed = block_means(k, from(k, image_page(), 3), from(k, mask().ones, 1), 16);
    VipsImage* out = nullptr;
    return zoomed && !vips_cast_uchar(zoomed, &out, nullptr) && k.keep(out) && to_memory(out);
}

// The mask dilated, and the image where it is clear, else the mean of the
// paper under `means`.
bool vips_paint_out(Images& k, int grow, VipsImage* (*means)(Images&, VipsImage*, VipsImage*)) {
    VipsImage *dilated = nullptr, *paper = nullptr, *painted = nullptr, *out = nullptr;
    VipsImage* image = from(k, image_page(), 3);
    if (vips_morph(from(k, mask().bytes, 1), &dilated, square(k, grow, 255),
                   VIPS_OPERATION_MORPHOLOGY_DILATE, nullptr) ||
        !k.keep(dilated) ||
        vips_relational_const1(dilated, &paper, VIPS_OPERATION_RELATIONAL_EQUAL, 0, nullptr) ||
        !k.keep(paper)) {
        return false;
    }
    VipsImage* ones = nullptr;
    if (vips_linear1(paper, &ones, 1.0 / 255, 0, nullptr) || !k.keep(ones)) {
        return false;
    }
    VipsImage* mean = means(k, image, ones);
    return mean && !vips_ifthenelse(dilated, mean, image, &painted, nullptr) && k.keep(painted) &&
           !vips_cast_uchar(painted, &out, nullptr) && k.keep(out) && to_memory(out);
}

VipsImage* window_means(Images& k, VipsImage* image, VipsImage* weight) {
    VipsImage *product = nullptr, *sum = nullptr, *count = nullptr, *mean = nullptr;
    VipsImage* box = square(k, 5, 1);
    if (vips_multiply(image, weight, &product, nullptr) || !k.keep(product) ||
        vips_conv(product, &sum, box, nullptr) || !k.keep(sum) ||
        vips_conv(weight, &count, box, nullptr) || !k.keep(count) ||
        vips_divide(sum, count, &mean, nullptr) || !k.keep(mean)) {
        return nullptr;
    }
    return mean;
}

VipsImage* paper_block_means(Images& k, VipsImage* image, VipsImage* weight) {
    return block_means(k, image, weight, 16);
}

bool vips_dilate5() {
    Images k;
    VipsImage* dilated = nullptr;
    return !vips_morph(from(k, mask().bytes, 1), &dilated, square(k, 5, 255),
                       VIPS_OPERATION_MORPHOLOGY_DILATE, nullptr) &&
           k.keep(dilated) && to_memory(dilated);
}

bool vips_back_pixels() {
    Images k;
    return vips_paint_out(k, 5, window_means);
}

bool vips_back_blocks() {
    Images k;
    return vips_paint_out(k, 3, paper_block_means);
}

#endif

void layer(benchmark::State& state, const std::string& name, const std::string& peer_name,
           const std::function<RstRoot*(long*)>& ours, bool (*peer)()) {
    image_page();
    mask();
    g_mask_extra = 0;
    auto run = [&] { return drain(ours(&g_mask_extra)); };
#ifdef KV_HAVE_VIPS
    if (!vips_ready()) {
        state.SkipWithError("libvips would not start");
        return;
    }
    kv::bench::run_paired(state, name, peer_name, run, peer);
#else
    (void)name;
    (void)peer_name;
    (void)peer;
    for (auto _ : state) {
        run();
    }
    state.SkipWithError("built without libvips: no peer");
#endif
    state.counters["mask_rereads"] = double(g_mask_extra);
    std::printf("%s: mask lines read again %ld\n", name.c_str(), g_mask_extra);
}

#ifndef KV_HAVE_VIPS
bool vips_fore() {
    return false;
}
bool vips_dilate5() {
    return false;
}
bool vips_back_pixels() {
    return false;
}
bool vips_back_blocks() {
    return false;
}
#endif

void BM_ForegroundBlocks(benchmark::State& state) {
    layer(
        state, "foreground, 16 x 16 blocks, letter page", "libvips multiply/shrink/divide/zoom",
        [](long* extra) {
            return RstMakeFore::create(image_reader(rst_color_type_itulab()), mask_reader(extra),
                                       4);
        },
        vips_fore);
}

void BM_MaskWidening5x5(benchmark::State& state) {
    layer(
        state, "mask widening to 5 x 5, letter page", "libvips morph 5x5",
        [](long* extra) {
            return RstExpandMask::create(RstConvertBits1To8::create(mask_reader(extra), 0, 255));
        },
        vips_dilate5);
}

void BM_BackgroundPixels(benchmark::State& state) {
    layer(
        state, "background mode 0, 5 x 5, letter page", "libvips morph 5x5 + window means",
        [](long* extra) {
            return RstMakeBack::create(image_reader(rst_color_type_itulab()), mask_reader(extra),
                                       0);
        },
        vips_back_pixels);
}

void BM_BackgroundBlocks(benchmark::State& state) {
    layer(
        state, "background mode 1, 16 x 16 blocks, letter page", "libvips morph 3x3 + block means",
        [](long* extra) {
            return RstMakeBack::create(image_reader(rst_color_type_itulab()), mask_reader(extra),
                                       1);
        },
        vips_back_blocks);
}

} // namespace

BENCHMARK(BM_ForegroundBlocks)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_MaskWidening5x5)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_BackgroundPixels)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_BackgroundBlocks)->Unit(benchmark::kMillisecond)->Iterations(9);

BENCHMARK_MAIN();
