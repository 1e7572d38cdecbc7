// Vmz saving of ten line-art pages at 300 dpi (2550 x 3300, 1 bit) onto a
// tmpfs, beside libtiff writing the same ten pages as one Group 4 strip each
// (TIFFWriteEncodedStrip with COMPRESSION_CCITTFAX4) onto the same tmpfs in
// this process. Both take the same packed bits, 1 = black. Ours does more
// than the peer (a thumbnail per page, the document's records), so the ratio
// ours / libtiff shows what the container costs above the MMR coding
// (goal: 1.1 or less).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/text_page.h"
#include "vmz_save_pages.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kRowBytes = (kWidth + 7) / 8;
constexpr int kDpi = 300;
constexpr int kPages = 10;

const std::vector<std::vector<uint8_t>>& pages() {
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> p;
        for (int i = 0; i < kPages; ++i) {
            p.push_back(kv::test::make_bilevel_text_page(kWidth, kHeight, 77u + uint32_t(i)));
        }
        return p;
    }();
    return all;
}

bool save_vmz(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    BufferedFileOutputStorage storage(f);
    const RstHeader h(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse());
    const bool saved = kv::bench::save_vmz_pages(&storage, pages(), h, kRowBytes, float(kDpi));
    storage.close();
    return saved && !storage.io_failed();
}

bool write_libtiff(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return false;
    }
    bool ok = true;
    for (const std::vector<uint8_t>& bits : pages()) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(kDpi));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(kDpi));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // libtiff takes a non-const buffer but its Group 4 coder does not
        // change it.
        void* strip = const_cast<uint8_t*>(bits.data());
        ok = TIFFWriteEncodedStrip(t, 0, strip, tmsize_t(bits.size())) >= 0 && ok;
        ok = TIFFWriteDirectory(t) == 1 && ok;
    }
    TIFFClose(t);
    return ok;
}

void BM_VmzTenLineArtPagesOntoTmpfs(benchmark::State& state) {
    TIFFSetWarningHandler(nullptr);
    pages();
    const std::string dir = kv::bench::tmpfs_dir("vmzbench");
    const std::string ours = dir + "/ours.vmz", peer = dir + "/libtiff.tif";
    kv::bench::run_paired(
        state, "Vmz ten line-art pages", "libtiff G4",
        [&] {
            ::unlink(ours.c_str());
            return save_vmz(ours);
        },
        [&] {
            ::unlink(peer.c_str());
            return write_libtiff(peer);
        });
}

BENCHMARK(BM_VmzTenLineArtPagesOntoTmpfs)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
