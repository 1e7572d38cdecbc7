// Vmz saving of ten colour pages at 200 dpi (1700 x 2200) into memory, beside
// libjpeg-turbo's TurboJPEG coding the same ten pages at 2x1 and quality 75
// in this process. Ours does more than the peer (thumbnails, the document's
// records), so the ratio ours / peer shows what the container costs above
// the JPEG coding (goal: 1.1 or less).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <turbojpeg.h>

#include "imaging/core/memory_storage.h"
#include "paired_timing.h"
#include "tests/support/page_generator.h"
#include "vmz_save_pages.h"

namespace {

constexpr int kWidth = 1700;
constexpr int kHeight = 2200;
constexpr int kPages = 10;

// Both sides allocate their working memory afresh for every document. The
// allocator keeps what this process freed for the next run, as the push-scan
// program sets it up (pushscan/main.cpp), rather than returning it to the
// system and faulting every 4 KiB page in again.
const bool kHeapKeepsPages = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

std::vector<uint8_t> make_page(int seed) {
    return kv::test::make_letter_page(kWidth, kHeight, 3, seed);
}

const std::vector<std::vector<uint8_t>>& pages() {
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> p;
        for (int i = 0; i < kPages; ++i) {
            p.push_back(make_page(i));
        }
        return p;
    }();
    return all;
}

bool save_vmz() {
    MemoryOutputStorage storage(1 << 20);
    const RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_rgb());
    return kv::bench::save_vmz_pages(&storage, pages(), h, kWidth * 3, 200.0f) &&
           storage.size() > 0;
}

bool turbo_jpeg_pages() {
    tjhandle tj = tjInitCompress();
    bool ok = tj != nullptr;
    for (const std::vector<uint8_t>& px : pages()) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        ok = ok && tjCompress2(tj, px.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_422,
                               75, 0) == 0;
        tjFree(out);
    }
    tjDestroy(tj);
    return ok;
}

void BM_VmzTenColourPages(benchmark::State& state) {
    pages();
    kv::bench::run_paired(state, "ten colour pages", "TurboJPEG", save_vmz, turbo_jpeg_pages);
}

BENCHMARK(BM_VmzTenColourPages)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
