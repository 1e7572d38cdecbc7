// Colour conversion of a letter page at 600 dpi (5100 x 6600) through the
// dispatcher, memory to memory (each side reads the page from memory and
// fills a new page buffer): RGB to gray, RGB to ITU Lab and ITU Lab to
// RGB, beside libvips doing the same on the same pixels in this process (one
// thread, no operation cache; vips_colourspace to B_W, to Lab with 8-bit
// output, and from Lab back to sRGB). Both run alternately in one loop; each
// prints both times and the ratio ours / libvips (goal: 1.0 or less; 0.5 for
// RGB to ITU Lab). Without libvips at build time only ours is timed.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

#ifdef KV_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kWidth = 5100;
constexpr int kHeight = 6600;

// Both sides allocate a new page for every run. The allocator keeps the
// pages freed in this process for the next one, as a long-running program's
// heap does, rather than returning them to the system and taking each 4 KiB
// page fault again; the same holds for libvips' buffers.
const bool kHeapKeepsPages = [] {
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    return true;
}();

std::vector<uint8_t> make_page() {
    return kv::test::make_page(kWidth, kHeight, 3);
}

// The page's rows from memory.
class PageReader : public RstRead {
public:
    PageReader(const std::vector<uint8_t>& px, const RstColorType* type)
        : px_(px), header_(kWidth, kHeight, 8, 3, type) {}
    void header(RstHeader& h) const override { h = header_; }
    int read(uint8_t* line) override {
        if (row_ >= kHeight) {
            return 0;
        }
        std::memcpy(line, px_.data() + size_t(row_++) * kWidth * 3, size_t(kWidth) * 3);
        return kWidth * 3;
    }
    void reset() override { row_ = 0; }
    int line_bytes() const override { return kWidth * 3; }

private:
    const std::vector<uint8_t>& px_;
    RstHeader header_;
    int row_ = 0;
};

// Converts the page into a page buffer of its own, made for each run as
// libvips makes its output image, and keeps the result when `out` is given.
bool convert_page(const std::vector<uint8_t>& px, const RstColorType* from, const RstColorType* to,
                  std::vector<uint8_t>* out) {
    RstNodePtr holder(new PageReader(px, from));
    RstRoot* reader = rst_create_end(holder);
    RstRoot* node = RstTransformColorTo::create(reader, to);
    auto* r = dynamic_cast<RstRead*>(node);
    if (!r) {
        return false;
    }
    const size_t line = size_t(r->line_bytes());
    std::unique_ptr<uint8_t[]> page(new uint8_t[line * kHeight]);
    int rows = 0;
    while (rows < kHeight && r->read(page.get() + line * size_t(rows)) == int(line)) {
        ++rows;
    }
    node->end();
    if (out) {
        out->assign(page.get(), page.get() + line * size_t(rows));
    }
    return rows == kHeight;
}

const std::vector<uint8_t>& rgb_page() {
    static std::vector<uint8_t> px = make_page();
    return px;
}

const std::vector<uint8_t>& lab_page() {
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> out;
        convert_page(rgb_page(), rst_color_type_rgb(), rst_color_type_itulab(), &out);
        return out;
    }();
    return px;
}

#ifdef KV_HAVE_VIPS
// libvips' conversion of the page in memory; false on failure.
bool convert_vips(const std::vector<uint8_t>& px, const std::string& op) {
    static bool started = [] {
        if (VIPS_INIT("bench_color_convert")) {
            return false;
        }
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        return false;
    }
    VipsImage* in =
        vips_image_new_from_memory(px.data(), px.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    int fail = 0;
    if (op == "gray") {
        fail = vips_colourspace(in, &out, VIPS_INTERPRETATION_B_W, "source_space",
                                VIPS_INTERPRETATION_sRGB, nullptr);
    } else if (op == "lab") {
        // Lab as 8-bit samples, the way ours delivers it.
        VipsImage* lab = nullptr;
        fail = vips_colourspace(in, &lab, VIPS_INTERPRETATION_LAB, "source_space",
                                VIPS_INTERPRETATION_sRGB, nullptr) ||
               vips_cast(lab, &out, VIPS_FORMAT_UCHAR, nullptr);
        if (lab) {
            g_object_unref(lab);
        }
    } else {
        VipsImage* lab = nullptr;
        fail = vips_copy(in, &lab, "interpretation", VIPS_INTERPRETATION_LAB, nullptr) ||
               vips_colourspace(lab, &out, VIPS_INTERPRETATION_sRGB, nullptr);
        if (lab) {
            g_object_unref(lab);
        }
    }
    size_t size = 0;
    void* mem = fail ? nullptr : vips_image_write_to_memory(out, &size);
    g_free(mem);
    if (out) {
        g_object_unref(out);
    }
    g_object_unref(in);
    return !fail && mem != nullptr;
}
#endif

void run(benchmark::State& state, const char* name, bool from_lab, const RstColorType* to,
         const std::string& vips_op) {
    const std::vector<uint8_t>& px = from_lab ? lab_page() : rgb_page();
    const RstColorType* from = from_lab ? rst_color_type_itulab() : rst_color_type_rgb();
    std::vector<kv::bench::Peer> peers;
#ifdef KV_HAVE_VIPS
    peers.push_back({"libvips", kv::bench::timed([&] { return convert_vips(px, vips_op); })});
#else
    (void)vips_op;
#endif
    kv::bench::run_rounds(
        state, name, kv::bench::timed([&] { return convert_page(px, from, to, nullptr); }), peers);
}

void BM_RgbToGray(benchmark::State& s) {
    run(s, "RGB -> gray", false, rst_color_type_gray(), "gray");
}
void BM_RgbToItuLab(benchmark::State& s) {
    run(s, "RGB -> ITU Lab", false, rst_color_type_itulab(), "lab");
}
void BM_ItuLabToRgb(benchmark::State& s) {
    run(s, "ITU Lab -> RGB", true, rst_color_type_rgb(), "srgb");
}

BENCHMARK(BM_RgbToGray)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RgbToItuLab)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ItuLabToRgb)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
