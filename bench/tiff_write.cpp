// A ten-page letter document at 300 dpi (2550 x 3300 RGB, uncompressed, one
// inch of rows per strip, as the push-scan program saves it) written through
// the TIFF page writers, beside libtiff's `tiffcp -c none` copying the same
// pages. Prints the time ratio ours / tiffcp (goal: 1.1 or less).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/tiff/write_tiff.h"

extern char** environ;

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kPages = 10;

std::vector<std::vector<uint8_t>> make_pages() {
    std::vector<std::vector<uint8_t>> pages(kPages);
    uint32_t s = 2024;
    for (auto& page : pages) {
        page.resize(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i < page.size(); ++i) {
            s = s * 1103515245u + 12345;
            page[i] = uint8_t(i % 3 == 0 ? 220 + (s >> 28) : (i / 7919) ^ (s >> 24));
        }
    }
    return pages;
}

bool write_document(const std::string& path, const std::vector<std::vector<uint8_t>>& pages) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = true;
    BufferedFileOutputStorage storage(f);
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    for (const auto& page : pages) {
        RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_rgb());
        RstRoot* reader = RstReadRawFromByteArray::create(page.data(), h, kWidth * 3, false, false);
        RstWriteTIFFOption option(300, 300, 0, 300);
        RstWrite* writer = rst_write_tiff_create(reader, m, &option);
        ok = ok && rst_drive_writer(*writer) == 1;
        writer->end();
    }
    RstWriteMultiPageManager::release(m);
    ok = storage.flush() && ok;
    storage.close();
    return ok && !storage.io_failed();
}

std::string temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/tiffbench-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? buf.data() : "";
}

// Seconds of one `tiffcp -c none` run (best of three), or -1.
double time_tiffcp(const std::string& input, const std::string& output) {
    std::vector<std::string> argv = {"tiffcp", "-c", "none", input, output};
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        std::filesystem::remove(output);
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawnp(&pid, "tiffcp", nullptr, nullptr, args.data(), environ) != 0) {
            return -1;
        }
        int st = 0;
        waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            return -1;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best < 0 || s < best ? s : best;
    }
    return best;
}

void BM_TiffWriteTenPages(benchmark::State& state) {
    static std::vector<std::vector<uint8_t>> pages = make_pages();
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
