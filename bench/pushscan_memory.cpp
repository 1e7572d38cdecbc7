// What a button press holds: one colour page of SANE's test scanner from the
// glass, Letter and Legal at 150, 300 and 600 dpi, pressed through the
// dispatcher as a user presses it, beside `scanimage` scanning the same page
// into a PNM file; one such page at 600 dpi into a Vmz document; and ten
// Letter pages from the feeder at 600 dpi into one PDF beside `scanimage
// --batch` scanning them. Each case prints the press's peak resident size
// (the dispatcher and the program it becomes, as the wait for them reports
// it), the bytes of one page (the PNM file's pixels) and scanimage's peak for
// the same scan (goal: the press's peak no more than the page's bytes and a
// few megabytes), beside the times of both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/e2e/pushscan_support.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBmpButton = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
constexpr const char* kPdfButton = "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}";
constexpr const char* kVmzButton = "{38B94A1D-5D85-420B-3ADB-E9C003DD4049}";

// The settings' paper sizes measured here, with their height for scanimage.
struct Paper {
    int setting;
    const char* name;
    double height_mm;
};
constexpr Paper kLetter = {3, "Letter", 279.4};
constexpr Paper kLegal = {5, "Legal", 355.6};

// The largest peak of the runs of one side.
struct Peak {
    long kb = 0;
    void take(long run_kb) { kb = std::max(kb, run_kb); }
    double mib() const { return double(kb) / 1024; }
};

uintmax_t files_bytes(const std::string& folder) {
    uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        n += e.is_regular_file() ? e.file_size() : 0;
    }
    return n;
}

void empty_folder(const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// One case: `pages` colour pages of `paper` at `dpi` (from the feeder when
// more than one), saved by the button of `guid` into `files` files.
void press_beside_scanimage(benchmark::State& state, const Paper& paper, int dpi, int pages,
                            const char* guid, size_t files, const std::string& name) {
    const bool feeder = pages > 1;
    kv::e2e::PushScanSandbox box;
    box.UseSaneTestScanner({"test-picture \"Color pattern\""}, feeder);
    box.WriteSettings(feeder ? 1 : 0, 0, dpi, paper.setting, box.scans());
    // The programs run as a user runs them, in the sandbox's settings.
    kv::test::ScopedEnv env;
    for (const auto& [k, v] : box.Env()) {
        env.set(k, v);
    }
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    const std::string theirs_dir = box.dir() + "/scanimage";
    std::vector<std::string> scanimage = kv::e2e::ScanimageLetterPage(
        feeder ? "Automatic Document Feeder" : "Flatbed", "Color", dpi);
    const auto height = std::find(scanimage.begin(), scanimage.end(), "-y");
    if (height == scanimage.end()) {
        state.SkipWithError("scanimage's page has no height");
        return;
    }
    char mm[16];
    std::snprintf(mm, sizeof mm, "%g", paper.height_mm);
    *(height + 1) = mm;
    if (feeder) {
        scanimage.insert(scanimage.end(), {"--batch=" + theirs_dir + "/page-%d.pnm",
                                           "--batch-count=" + std::to_string(pages)});
    } else {
        scanimage.insert(scanimage.end(), {"-o", theirs_dir + "/page.pnm"});
    }
    const std::vector<std::string> button = {box.dispatcher(), "test:0", guid};

    Peak ours_peak, theirs_peak;
    uintmax_t page_bytes = 0;
    auto ours = [&] {
        empty_folder(box.scans());
        const kv::test::ToolResult r = kv::bench::run_program(button);
        // The push-scan program ends with a non-zero code by design.
        const bool ok =
            r.started && r.signal == 0 && !r.timed_out && box.SavedFiles().size() == files;
        ours_peak.take(r.peak_rss_kb);
        return ok;
    };
    auto theirs = [&] {
        empty_folder(theirs_dir);
        const kv::test::ToolResult r = kv::bench::run_program(scanimage);
        theirs_peak.take(r.peak_rss_kb);
        // PNM files of the pages: their pixels and a header of a few bytes.
        page_bytes = files_bytes(theirs_dir) / uintmax_t(pages);
        return r.ok() && page_bytes > 0;
    };
    kv::bench::run_paired(state, name, "scanimage", ours, theirs);
    if (ours_peak.kb == 0 || theirs_peak.kb == 0) {
        return;
    }
    const double page_mib = double(page_bytes) / (1024 * 1024);
    state.counters["press_peak_MiB"] = ours_peak.mib();
    state.counters["page_MiB"] = page_mib;
    state.counters["scanimage_peak_MiB"] = theirs_peak.mib();
    std::printf("%s: press peak %.0f MiB, the page %.0f MiB, scanimage peak %.0f MiB, "
                "press peak beyond the page %.0f MiB\n",
                name.c_str(), ours_peak.mib(), page_mib, theirs_peak.mib(),
                ours_peak.mib() - page_mib);
    std::fflush(stdout);
}

void BM_ButtonPeakOneColourPage(benchmark::State& state) {
    const int dpi = int(state.range(0));
    const Paper& paper = state.range(1) == kLegal.setting ? kLegal : kLetter;
    press_beside_scanimage(state, paper, dpi, 1, kBmpButton, 1,
                           std::string("BMP button, one colour ") + paper.name + " page at " +
                               std::to_string(dpi) + " dpi");
}
BENCHMARK(BM_ButtonPeakOneColourPage)
    ->ArgNames({"dpi", "paper"})
    ->ArgsProduct({{150, 300, 600}, {kLetter.setting, kLegal.setting}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ButtonPeakTenFeederPagesIntoOnePdf(benchmark::State& state) {
    press_beside_scanimage(state, kLetter, 600, 10, kPdfButton, 1,
                           "PDF button, ten colour Letter pages from the feeder at 600 dpi");
}
BENCHMARK(BM_ButtonPeakTenFeederPagesIntoOnePdf)->Unit(benchmark::kMillisecond)->Iterations(2);

// The Vmz document collects each page's coded image before it writes it.
void BM_ButtonPeakOneColourVmzPage(benchmark::State& state) {
    const Paper& paper = state.range(0) == kLegal.setting ? kLegal : kLetter;
    press_beside_scanimage(state, paper, 600, 1, kVmzButton, 1,
                           std::string("Vmz button, one colour ") + paper.name +
                               " page at 600 dpi");
}
BENCHMARK(BM_ButtonPeakOneColourVmzPage)
    ->ArgName("paper")
    ->Arg(kLetter.setting)
    ->Arg(kLegal.setting)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
