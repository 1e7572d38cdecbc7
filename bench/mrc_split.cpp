// The three-layer split of a dense 2550 x 3300 letter page (300 dpi) as the
// MRC writers run it: the RGB page converted to ITU L*a*b*, split on the
// white-paper branch in strips of 300 lines, all three layers read out. The
// page holds text strokes in four inks on white, grey and tinted paper and a
// photo. Beside it, in the same rounds and in this process, Leptonica's
// plain three-layer split of the same RGB page: the page to L*a*b*
// (pixConvertRGBToLAB, its one way to Lab, in floats, then 8-bit planes), a
// mask of Otsu thresholds per 300 x 300 tile of the lightness
// (pixOtsuAdaptiveThreshold), the foreground as the ink colours of every
// 16 x 16 block (area means under the mask, pixScaleAreaMap; blocks without
// ink filled from their neighbours, pixFillMapHoles) and the background as
// the Lab page with the mask's pixels painted in the paper colour of their
// 16 x 16 tile (pixGetBackgroundRGBMap, pixExpandReplicate,
// pixCombineMasked). Goals: 1 s of processor time a page and a ratio of 2
// or less. The lines of each stage and a digest of the layers are printed
// after the first page, so that a change that must keep the layers shows
// that it does.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// One 8-bit plane of Leptonica's float Lab planes, as v x scale + offset.
PIX* lab_plane(FPIXA* lab, int c, float offset, float scale) {
    FPIX* f = fpixaGetFPix(lab, c, L_CLONE);
    PIX* plane = f && fpixAddMultConstant(f, offset, scale) == 0
                     ? fpixConvertToPix(f, 8, L_CLIP_TO_ZERO, 0)
                     : nullptr;
    fpixDestroy(&f);
    return plane;
}

// The ink colours of every 16 x 16 block: the area means of the Lab page
// under the mask over those of the mask, blocks without ink filled from
// their neighbours.
PIX* leptonica_foreground(PIX* lab, PIX* mask) {
    PIX* ink = pixConvert1To32(nullptr, mask, 0, 0xffffffff);
    PIX* mask8 = pixConvert1To8(nullptr, mask, 0, 255);
    PIX* sums = ink && pixAnd(ink, ink, lab) ? pixScaleAreaMap(ink, 1.f / 16, 1.f / 16) : nullptr;
    PIX* cover = mask8 ? pixScaleAreaMap(mask8, 1.f / 16, 1.f / 16) : nullptr;
    PIX* planes[3] = {};
    PIX* fore = nullptr;
    if (sums && cover) {
        const int w = pixGetWidth(sums), h = pixGetHeight(sums);
        bool ok = true;
        for (PIX*& plane : planes) {
            plane = pixCreate(w, h, 8);
            ok = ok && plane;
        }
        for (int y = 0; ok && y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                l_uint32 sum = 0, part = 0;
                pixGetPixel(sums, x, y, &sum);
                pixGetPixel(cover, x, y, &part);
                if (part == 0) {
                    continue; // a hole, 0
                }
                l_int32 v[3];
                extractRGBValues(sum, &v[0], &v[1], &v[2]);
                for (int c = 0; c < 3; ++c) {
                    pixSetPixel(planes[c], x, y,
                                l_uint32(std::clamp(v[c] * 255 / l_int32(part), 1, 255)));
                }
            }
        }
        for (PIX* plane : planes) {
            ok = ok && pixFillMapHoles(plane, w, h, L_FILL_BLACK) == 0;
        }
        fore = ok ? pixCreateRGBImage(planes[0], planes[1], planes[2]) : nullptr;
    }
    for (PIX** p : {&ink, &mask8, &sums, &cover, &planes[0], &planes[1], &planes[2]}) {
        pixDestroy(p);
    }
    return fore;
}

// The Lab page with the mask's pixels painted in the paper colour of their
// 16 x 16 tile (the mean of the tile's pixels away from the mask, tiles
// without paper filled from their neighbours).
PIX* leptonica_background(PIX* lab, PIX* mask) {
    PIX* paper = pixConvert1To8(nullptr, mask, 255, 0);
    PIX *r = nullptr, *g = nullptr, *b = nullptr;
    PIX* tiles =
        paper && pixGetBackgroundRGBMap(lab, nullptr, paper, 16, 16, 128, 30, &r, &g, &b) == 0
            ? pixCreateRGBImage(r, g, b)
            : nullptr;
    PIX* under = tiles ? pixExpandReplicate(tiles, 16) : nullptr;
    PIX* back = under ? pixCopy(nullptr, lab) : nullptr;
    if (back && pixCombineMasked(back, under, mask) != 0) {
        pixDestroy(&back);
    }
    for (PIX** p : {&paper, &r, &g, &b, &tiles, &under}) {
        pixDestroy(p);
    }
    return back;
}

// Leptonica's plain three-layer split of the page: the RGB page to Lab
// (its one conversion to Lab, in floats) as an 8-bit Lab page, a mask of
// Otsu thresholds per 300 x 300 tile of the lightness, and the foreground
// and background layers of the mask.
bool leptonica_split() {
    FPIXA* lab = pixConvertRGBToLAB(leptonica_page());
    PIX* planes[3] = {};
    if (lab) {
        planes[0] = lab_plane(lab, 0, 0, 2.55f);
        planes[1] = lab_plane(lab, 1, 128, 1);
        planes[2] = lab_plane(lab, 2, 128, 1);
    }
    fpixaDestroy(&lab);
    PIX* page = planes[0] && planes[1] && planes[2]
                    ? pixCreateRGBImage(planes[0], planes[1], planes[2])
                    : nullptr;
    PIX* mask = nullptr;
    const bool masked =
        page && pixOtsuAdaptiveThreshold(planes[0], 300, 300, 2, 2, 0.1f, nullptr, &mask) == 0;
    PIX* fore = masked ? leptonica_foreground(page, mask) : nullptr;
    PIX* back = fore ? leptonica_background(page, mask) : nullptr;
    const bool ok = back != nullptr;
    for (PIX** p : {&planes[0], &planes[1], &planes[2], &page, &mask, &fore, &back}) {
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
                          {{"Leptonica three-layer split", kv::bench::cpu_timed(leptonica_split)}});
#else
    kv::bench::run_rounds(state, "three-layer split, letter page", ours, {});
#endif
}

} // namespace

BENCHMARK(BM_ThreeLayerSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
