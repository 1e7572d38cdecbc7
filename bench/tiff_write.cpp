// A ten-page letter document at 300 dpi (2550 x 3300 RGB, uncompressed, one
// inch of rows per strip, as the push-scan program saves it) written through
// the TIFF page writers, beside libtiff's `tiffcp -c none` copying the same
// pages. Prints the time ratio ours / tiffcp (goal: 1.1 or less).
#include <benchmark/benchmark.h>

#include "imaging/tiff/tests/tiff_support.h"
#include "peer_tool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/tiff/write_tiff.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kPages = 10;

std::vector<Page> make_pages() {
    std::vector<Page> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(make_page(kWidth, kHeight, 3, i + 1));
    }
    return pages;
}

bool write_document(const std::string& path, const std::vector<Page>& pages) {
    return write_tiff_pages(path, pages, 300, 300);
}

std::string temp_dir() {
    return kv::bench::temp_dir("tiffbench");
}

// Seconds of one `tiffcp -c none` run (best of three), or -1.
double time_tiffcp(const std::string& input, const std::string& output) {
    std::filesystem::remove(output);
    return kv::bench::run_seconds({"tiffcp", "-c", "none", input, output}, 3);
}

void BM_TiffWriteTenPages(benchmark::State& state) {
    static std::vector<Page> pages = make_pages();
    std::string dir = temp_dir();
    std::string ours_path = dir + "/ours.tif";
    if (!write_document(ours_path, pages)) {
        state.SkipWithError("writing the document failed");
        return;
    }
    double peer = time_tiffcp(ours_path, dir + "/tiffcp.tif");
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // Both sides write a new file: truncating the last run is not timed.
        std::filesystem::remove(dir + "/run.tif");
        auto t0 = std::chrono::steady_clock::now();
        if (!write_document(dir + "/run.tif", pages)) {
            state.SkipWithError("writing the document failed");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    std::filesystem::remove_all(dir);
    double ours = n ? total / n : 0;
    state.counters["tiffcp_ms"] = peer * 1000;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    std::printf("ten RGB pages: ours %.1f ms, tiffcp -c none %.1f ms, ratio %.2f\n", ours * 1000,
                peer * 1000, peer > 0 ? ours / peer : 0.0);
}

BENCHMARK(BM_TiffWriteTenPages)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
