// Reading every line of an A4 page at 300 dpi (2480 x 3508, 24-bit RGB) from
// a Sun raster file in memory, standard (type 1, blue first) and
// byte-encoded (type 2), into one RGB buffer: the reading pipeline beside
// ImageMagick's MagickCore in the same process (BlobToImage, then
// ExportImagePixels of the RGB samples), one thread each. Prints both times
// and the ratio ours / MagickCore (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <magick/MagickCore.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/node.h"
#include "imaging/formats/read_sunras.h"
#include "paired_timing.h"
#include "tests/support/raster_rig.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr size_t kLine = size_t(kWidth) * 3;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(uint8_t(v >> s));
    }
}

// The byte encoding of Sun rasters: runs of three or more (and every 0x80)
// as 0x80, count - 1, value.
std::vector<uint8_t> byte_encode(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < data.size();) {
        const uint8_t b = data[i];
        size_t n = 1;
        while (i + n < data.size() && data[i + n] == b && n < 256) {
            ++n;
        }
        if (b == 0x80 && n == 1) {
            out.insert(out.end(), {0x80, 0x00});
        } else if (n >= 3 || b == 0x80) {
            out.insert(out.end(), {0x80, uint8_t(n - 1), b});
        } else {
            out.insert(out.end(), n, b);
        }
        i += n;
    }
    return out;
}

struct Page {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> standard; // type 1
    std::vector<uint8_t> encoded;  // type 2
};

std::vector<uint8_t> sun_file(uint32_t type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file;
    for (uint32_t v : {0x59A66A95u, uint32_t(kWidth), uint32_t(kHeight), 24u, uint32_t(data.size()),
                       type, 0u, 0u}) {
        put32(file, v);
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

const Page& page() {
    static Page p = [] {
        Page page;
        page.rgb = kv::test::make_raster_page(kWidth, kHeight, 3, 7).bytes;
        std::vector<uint8_t> bgr(page.rgb.size());
        for (size_t i = 0; i < bgr.size(); i += 3) {
            bgr[i] = page.rgb[i + 2];
            bgr[i + 1] = page.rgb[i + 1];
            bgr[i + 2] = page.rgb[i];
        }
        page.standard = sun_file(1, bgr);
        page.encoded = sun_file(2, byte_encode(bgr));
        return page;
    }();
    return p;
}

bool read_ours(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    RstNodePtr last(RstReadSunras::create(&storage, nullptr));
    auto* reader = dynamic_cast<RstRead*>(last.get());
    if (!reader) {
        return false;
    }
    for (int y = 0; y < kHeight; ++y) {
        if (reader->read(out.data() + size_t(y) * kLine) != int(kLine)) {
            return false;
        }
    }
    return true;
}

bool read_magick(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exception = AcquireExceptionInfo();
    std::strcpy(info->magick, "SUN");
    Image* image = BlobToImage(info, file.data(), file.size(), exception);
    bool ok = image && ExportImagePixels(image, 0, 0, kWidth, kHeight, "RGB", CharPixel, out.data(),
                                         exception) == MagickTrue;
    if (image) {
        DestroyImage(image);
    }
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return ok;
}

void BM_SunRasterA4Lines(benchmark::State& state, int type) {
    const Page& p = page();
    const std::vector<uint8_t>& file = type == 1 ? p.standard : p.encoded;
    std::vector<uint8_t> ours(p.rgb.size()), magick(p.rgb.size());
    kv::bench::run_paired(
        state, "Sun raster type " + std::to_string(type) + ", A4 24-bit lines", "MagickCore",
        [&] { return read_ours(file, ours); }, [&] { return read_magick(file, magick); });
    // MagickCore takes coded 24-bit lines as red first (netpbm's rasttopnm,
    // like the reader, as blue first): its pixels come back swapped.
    std::vector<uint8_t> expected = p.rgb;
    if (type == 2) {
        for (size_t i = 0; i < expected.size(); i += 3) {
            std::swap(expected[i], expected[i + 2]);
        }
    }
    if (ours != p.rgb) {
        state.SkipWithError("our lines differ from the page");
    } else if (magick != expected) {
        state.SkipWithError("MagickCore's lines differ from the page");
    }
}

BENCHMARK_CAPTURE(BM_SunRasterA4Lines, standard, 1)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK_CAPTURE(BM_SunRasterA4Lines, byte_encoded, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

} // namespace

int main(int argc, char** argv) {
    MagickCoreGenesis(argv[0], MagickFalse);
    // One thread, as ours.
    SetMagickResourceLimit(ThreadResource, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MagickCoreTerminus();
    return 0;
}
