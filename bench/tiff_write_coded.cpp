// Coded TIFF pages written through our encoding page writer onto a tmpfs,
// beside libtiff writing the same page with TIFFWriteEncodedStrip in this
// process: a 300 dpi letter page (2550 x 3300 RGB) as JPEG strips (quality
// 75, 4:2:0 YCbCr, libtiff converting RGB itself with JPEGCOLORMODE_RGB), and
// the same size of bilevel text page as CCITT T.6 strips. Strips of 320
// rows: libtiff's JPEG coder takes only a multiple of 16 (the MCU height of
// 4:2:0), so both sides use that instead of an inch. Prints both times and
// the ratio ours / libtiff (goal: 1.0 or less). Beside them, the time of the
// RGB page written as an MRC page (mode 0, T.6 mask, JPEG background at half
// resolution, uncompressed foreground), split and coding together; the split
// is the tests' lightness split until the segmentation installs its own.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/tiff/tests/mrc_split_fixture.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/text_page.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kRowsPerStrip = 320;

const Page& colour_page() {
    static Page p = make_page(kWidth, kHeight, 3, 5);
    return p;
}

// 1 = black, rows packed: what a bilevel scan delivers.
const std::vector<uint8_t>& text_page() {
    static std::vector<uint8_t> p = kv::test::make_bilevel_text_page(kWidth, kHeight);
    return p;
}

bool write_ours_jpeg(const std::string& path) {
    const Page& p = colour_page();
    RstRoot* reader =
        RstReadRawFromByteArray::create(p.pixels.data(), p.header(), p.width * 3, false, false);
    return write_tiff_page(path, reader,
                           RstWriteTIFFOption(300, 300, RST_ENCODE_JPEG, kRowsPerStrip));
}

bool write_ours_mmr(const std::string& path) {
    RstHeader h(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse());
    RstRoot* reader =
        RstReadRawFromByteArray::create(text_page().data(), h, (kWidth + 7) / 8, false, false);
    return write_tiff_page(path, reader,
                           RstWriteTIFFOption(300, 300, RST_ENCODE_MMR, kRowsPerStrip));
}

// One page of strips of `row` bytes per line through TIFFWriteEncodedStrip.
bool write_strips(TIFF* t, const uint8_t* pixels, size_t row) {
    bool ok = true;
    for (int y = 0, s = 0; y < kHeight; y += kRowsPerStrip, ++s) {
        const int rows = std::min(kRowsPerStrip, kHeight - y);
        // libtiff takes a non-const buffer; with JPEGCOLORMODE_RGB it
        // converts into a buffer of its own.
        void* strip = const_cast<uint8_t*>(pixels + row * size_t(y));
        ok = TIFFWriteEncodedStrip(t, uint32_t(s), strip, tmsize_t(row * size_t(rows))) >= 0 && ok;
    }
    return TIFFWriteDirectory(t) == 1 && ok;
}

void common_fields(TIFF* t, int samples, int bits) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kRowsPerStrip));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

bool write_libtiff_jpeg(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return false;
    }
    common_fields(t, 3, 8);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 75);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    bool ok = write_strips(t, colour_page().pixels.data(), size_t(kWidth) * 3);
    TIFFClose(t);
    return ok;
}

bool write_libtiff_mmr(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return false;
    }
    common_fields(t, 1, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    bool ok = write_strips(t, text_page().data(), size_t(kWidth + 7) / 8);
    TIFFClose(t);
    return ok;
}

void BM_TiffJPEGPageOntoTmpfs(benchmark::State& state) {
    const std::string dir = kv::bench::tmpfs_dir("tiffcoded");
    const std::string ours = dir + "/ours-jpeg.tif", peer = dir + "/libtiff-jpeg.tif";
    colour_page();
    kv::bench::run_paired(
        state, "TIFF JPEG RGB page", "libtiff",
        [&] {
            ::unlink(ours.c_str());
            return write_ours_jpeg(ours);
        },
        [&] {
            ::unlink(peer.c_str());
            return write_libtiff_jpeg(peer);
        });
}

void BM_TiffMMRPageOntoTmpfs(benchmark::State& state) {
    const std::string dir = kv::bench::tmpfs_dir("tiffcoded");
    const std::string ours = dir + "/ours-mmr.tif", peer = dir + "/libtiff-mmr.tif";
    text_page();
    kv::bench::run_paired(
        state, "TIFF T.6 bilevel page", "libtiff",
        [&] {
            ::unlink(ours.c_str());
            return write_ours_mmr(ours);
        },
        [&] {
            ::unlink(peer.c_str());
            return write_libtiff_mmr(peer);
        });
}

bool write_ours_mrc(const std::string& path) {
    const Page& p = colour_page();
    RstRoot* reader =
        RstReadRawFromByteArray::create(p.pixels.data(), p.header(), p.width * 3, false, false);
    RstMMROption mmr(1, 0, 0);
    RstEncodeJPEGOption jpeg(75, RST_JPEG_SAMPLING_420);
    RstWriteTIFFMRCOption option(0, 300, 300, kRowsPerStrip, &mmr, &jpeg, nullptr, 2, 1);
    return write_tiff_page(path, reader, option);
}

void BM_TiffMRCPageOntoTmpfs(benchmark::State& state) {
    const std::string dir = kv::bench::tmpfs_dir("tiffcoded");
    const std::string ours = dir + "/ours-mrc.tif";
    colour_page();
    ScopedLayerSplit split;
    kv::bench::run_rounds(state, "TIFF MRC page (split and coding)", kv::bench::timed([&] {
                              ::unlink(ours.c_str());
                              return write_ours_mrc(ours);
                          }),
                          {});
}

BENCHMARK(BM_TiffJPEGPageOntoTmpfs)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TiffMMRPageOntoTmpfs)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TiffMRCPageOntoTmpfs)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
