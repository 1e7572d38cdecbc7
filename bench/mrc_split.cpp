// The three-layer split of a dense 2550 x 3300 letter page (300 dpi) as the
// MRC writers run it: the RGB page converted to ITU L*a*b*, split on the
// white-paper branch in strips of 300 lines, all three layers read out. The
// page holds text strokes in four inks on white, grey and tinted paper and a
// photo. Beside it, in the same rounds, Leptonica's plain three-layer split
// of the same RGB page in this process: a mask from Otsu thresholds per tile,
// and the foreground and background as 16 x 16 tile maps of the colours under
// the mask and beside it (pixOtsuAdaptiveThreshold, pixGetBackgroundRGBMap).
// Goals: 1 s of processor time a page and a ratio of 2 or less. The lines of
// each stage and a digest of the layers are printed after the first page,
// so that a change that must keep the layers shows that it does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/read_raw.h"
#include "imaging/mrc/make_mrc_layers.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/stage_probe.h"
#include "imaging/mrc/tresk.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

#ifdef KV_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

// The letter page's strokes in four inks, a band each of white, grey and
// tinted paper, and a photo in the middle band.
const std::vector<uint8_t>& page() {
    static const std::vector<uint8_t> p = [] {
        const std::vector<uint8_t> strokes = kv::test::make_letter_page(kWidth, kHeight, 1);
        const std::vector<uint8_t> photo = kv::test::make_page(800, 600, 3, 5);
        static const uint8_t papers[3][3] = {{255, 255, 255}, {200, 200, 200}, {250, 238, 205}};
        static const uint8_t inks[4][3] = {{0, 0, 0}, {170, 20, 20}, {20, 40, 160}, {20, 110, 40}};
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* paper = papers[std::min(2, y * 3 / kHeight)];
            const uint8_t* ink = inks[(y / 240) % 4];
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* px = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
                const int py = y - 1350, pxl = x - 1500;
                if (py >= 0 && py < 600 && pxl >= 0 && pxl < 800) {
                    const uint8_t* src = &photo[(size_t(py) * 800 + size_t(pxl)) * 3];
                    std::copy(src, src + 3, px);
                } else {
                    const bool text = strokes[size_t(y) * kWidth + size_t(x)] < 96;
                    std::copy(text ? ink : paper, (text ? ink : paper) + 3, px);
                }
            }
        }
        return rgb;
    }();
    return p;
}

class LineCounts : public RstStageProbe {
public:
    void count(const char* stage, uint32_t lines, bool) override { lines_[stage] += lines; }
    const std::map<std::string, uint64_t>& lines() const { return lines_; }

private:
    std::map<std::string, uint64_t> lines_;
};

// FNV-1a over every line of the layers.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            value = (value ^ p[i]) * 1099511628211ull;
        }
    }
};

// Reads every layer of one split out; false when the split fails.
bool split_page(Digest* digest = nullptr) {
    const RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_rgb());
    RstRoot* rgb = RstReadRawFromByteArray::create(page().data(), h, kWidth * 3, false, false);
    RstRoot* lab = rgb ? RstTransformColorTo::create(rgb, rst_color_type_itulab()) : nullptr;
    if (!lab) {
        return false;
    }
    std::vector<RstRoot*> layers = RstMakeMRC3Layers::create_white_bg(lab, 300);
    if (layers.size() != 3) {
        return false;
    }
    bool ok = true;
    std::vector<uint8_t> line(size_t(kWidth) * 3);
    for (RstRoot* layer : layers) {
        auto* r = dynamic_cast<RstRead*>(layer);
        int rows = 0;
        for (int n; r && (n = r->read(line.data())) > 0;) {
            if (digest) {
                digest->add(line.data(), size_t(n));
            }
            ++rows;
        }
        ok = ok && rows == kHeight;
    }
    for (RstRoot* layer : layers) {
        layer->end();
    }
    return ok;
}

// The coloured-paper branch's mask of the page into the digest (no caller
// of the writers takes it; it is digested, not timed).
bool coloured_paper_mask(Digest& digest) {
    const RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_rgb());
    RstRoot* rgb = RstReadRawFromByteArray::create(page().data(), h, kWidth * 3, false, false);
    RstRoot* lab = rgb ? RstTransformColorTo::create(rgb, rst_color_type_itulab()) : nullptr;
    const RstMRCParamColorBG param(300, 4, 1, 300, 75);
    RstNodePtr mask(lab ? RstTresk::create(lab, &param, 0) : nullptr);
    auto* r = mask.as<RstRead>();
    if (!r) {
        return false;
    }
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    int rows = 0;
    for (int n; (n = r->read(line.data())) > 0; ++rows) {
        digest.add(line.data(), size_t(n));
    }
    return rows == kHeight;
}

#ifdef KV_HAVE_LEPTONICA

PIX* leptonica_page() {
    static PIX* pix = [] {
        PIX* p = pixCreate(kWidth, kHeight, 32);
        const std::vector<uint8_t>& rgb = page();
        for (int y = 0; y < kHeight; ++y) {
            l_uint32* line = pixGetData(p) + size_t(y) * size_t(pixGetWpl(p));
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* px = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
                composeRGBPixel(px[0], px[1], px[2], &line[x]);
            }
        }
        return p;
    }();
    return pix;
}

// Mask, foreground tile maps and background tile maps of the page.
bool leptonica_split() {
    PIX* page = leptonica_page();
    PIX* gray = pixConvertRGBToLuminance(page);
    PIX* mask = nullptr;
    bool ok = gray && pixOtsuAdaptiveThreshold(gray, 300, 300, 0, 0, 0.1f, nullptr, &mask) == 0;
    PIX* paper = ok ? pixInvert(nullptr, mask) : nullptr;
    PIX *br = nullptr, *bg = nullptr, *bb = nullptr, *fr = nullptr, *fg = nullptr, *fb = nullptr;
    // The background beside the mask; the foreground under it.
    ok = ok && paper &&
         pixGetBackgroundRGBMap(page, mask, gray, 16, 16, 0, 1, &br, &bg, &bb) == 0 &&
         pixGetBackgroundRGBMap(page, paper, gray, 16, 16, 0, 1, &fr, &fg, &fb) == 0;
    for (PIX** p : {&gray, &mask, &paper, &br, &bg, &bb, &fr, &fg, &fb}) {
        pixDestroy(p);
    }
    return ok;
}

#endif

void BM_ThreeLayerSplit(benchmark::State& state) {
    // The stage lines and the layers' digest of one page, outside the timed
    // rounds.
    LineCounts counts;
    Digest digest;
    RstStageProbe* before = rst_replace_stage_probe(&counts);
    const bool counted = split_page(&digest);
    rst_replace_stage_probe(before);
    Digest coloured;
    if (!coloured_paper_mask(coloured)) {
        state.SkipWithError("the coloured-paper mask failed");
        return;
    }
    if (!counted) {
        state.SkipWithError("the split failed");
        return;
    }
    double worst = 0;
    for (const auto& [stage, lines] : counts.lines()) {
        const double per_page = double(lines) / kHeight;
        worst = std::max(worst, per_page);
        std::printf("stage %-16s %9llu lines, %.2f x the page\n", stage.c_str(),
                    static_cast<unsigned long long>(lines), per_page);
    }
    std::printf("layers digest %016llx, coloured-paper mask digest %016llx\n",
                static_cast<unsigned long long>(digest.value),
                static_cast<unsigned long long>(coloured.value));
    state.counters["worst_stage_pages"] = worst;
    const kv::bench::TimedRun ours = kv::bench::cpu_timed([] { return split_page(); });
#ifdef KV_HAVE_LEPTONICA
    setMsgSeverity(L_SEVERITY_ERROR);
    leptonica_page();
    kv::bench::run_rounds(state, "three-layer split, letter page", ours,
                          {{"Leptonica tile-map split", kv::bench::cpu_timed(leptonica_split)}});
#else
    kv::bench::run_rounds(state, "three-layer split, letter page", ours, {});
#endif
}

} // namespace

BENCHMARK(BM_ThreeLayerSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
