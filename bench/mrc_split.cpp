// The three-layer split of the 2550 x 3300 letter page (300 dpi, white-paper
// branch, strips of 300 lines), all three layers read out, time per page.
// No peer splits a page this way, so the goals are absolute: 1 s a page on
// one core, and no stage delivering more than three times its page's lines
// (a stage read again because a splitter over it keeps too few lines shows
// here). The lines of each stage are printed after the first page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/read_raw.h"
#include "imaging/mrc/make_mrc_layers.h"
#include "imaging/mrc/stage_probe.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

const std::vector<uint8_t>& page() {
    static const std::vector<uint8_t> p = kv::test::make_letter_page(kWidth, kHeight, 3);
    return p;
}

class LineCounts : public RstStageProbe {
public:
    void count(const char* stage, uint32_t lines, bool) override { lines_[stage] += lines; }
    const std::map<std::string, uint64_t>& lines() const { return lines_; }

private:
    std::map<std::string, uint64_t> lines_;
};

// Reads every layer of one split out; false when the split fails.
bool split_page() {
    const RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_itulab());
    RstRoot* input = RstReadRawFromByteArray::create(page().data(), h, kWidth * 3, false, false);
    std::vector<RstRoot*> layers = RstMakeMRC3Layers::create_white_bg(input, 300);
    if (layers.size() != 3) {
        return false;
    }
    bool ok = true;
    std::vector<uint8_t> line(size_t(kWidth) * 3);
    for (RstRoot* layer : layers) {
        auto* r = dynamic_cast<RstRead*>(layer);
        int rows = 0;
        while (r && r->read(line.data()) > 0) {
            ++rows;
        }
        ok = ok && rows == kHeight;
    }
    for (RstRoot* layer : layers) {
        layer->end();
    }
    return ok;
}

void BM_ThreeLayerSplit(benchmark::State& state) {
    // The stage lines of one page, counted outside the timed rounds.
    LineCounts counts;
    RstStageProbe* before = rst_replace_stage_probe(&counts);
    const bool counted = split_page();
    rst_replace_stage_probe(before);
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
    state.counters["worst_stage_pages"] = worst;
    kv::bench::run_rounds(state, "three-layer split, letter page", kv::bench::timed(split_page),
                          {});
}

} // namespace

BENCHMARK(BM_ThreeLayerSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
