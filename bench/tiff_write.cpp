// A ten-page letter document at 300 dpi (2550 x 3300 RGB, uncompressed, one
// inch of rows per strip, as the push-scan program saves it) written through
// our TIFF page writers onto a tmpfs, beside libtiff writing the same pages
// with TIFFWriteEncodedStrip in this process. Both run alternately in one
// loop; prints both times and the ratio ours / libtiff (goal: 1.1 or less).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "imaging/tiff/tests/tiff_support.h"
#include "paired_timing.h"
#include "peer_tool.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kPages = 10;
constexpr int kRowsPerStrip = 300;

const std::vector<Page>& pages() {
    static std::vector<Page> p = [] {
        std::vector<Page> v;
        for (int i = 0; i < kPages; ++i) {
            v.push_back(make_page(kWidth, kHeight, 3, i + 1));
        }
        return v;
    }();
    return p;
}

bool write_libtiff(const std::string& path, const std::vector<Page>& in) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return false;
    }
    bool ok = true;
    for (const Page& p : in) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kRowsPerStrip));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        const size_t row = size_t(p.width) * 3;
        for (int y = 0, s = 0; y < p.height; y += kRowsPerStrip, ++s) {
            const int rows = std::min(kRowsPerStrip, p.height - y);
            // libtiff takes a non-const buffer but does not change it.
            void* strip = const_cast<uint8_t*>(p.pixels.data() + row * size_t(y));
            ok = TIFFWriteEncodedStrip(t, uint32_t(s), strip, tmsize_t(row * size_t(rows))) >= 0 &&
                 ok;
        }
        ok = TIFFWriteDirectory(t) == 1 && ok;
    }
    TIFFClose(t);
    return ok;
}

void BM_TiffTenPagesOntoTmpfs(benchmark::State& state) {
    const std::string dir = kv::bench::tmpfs_dir("tiffbench");
    const std::string ours = dir + "/ours.tif", peer = dir + "/libtiff.tif";
    kv::bench::run_paired(
        state, "TIFF ten RGB pages", "libtiff",
        [&] {
            ::unlink(ours.c_str());
            return write_tiff_pages(ours, pages(), 300, kRowsPerStrip);
        },
        [&] {
            ::unlink(peer.c_str());
            return write_libtiff(peer, pages());
        });
}

BENCHMARK(BM_TiffTenPagesOntoTmpfs)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
