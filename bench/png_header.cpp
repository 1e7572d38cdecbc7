// The header of an A4 page at 300 dpi (2480 x 3508 RGB with pHYs) in a PNG
// file in memory, as the format probe asks for it: the PNG header reader
// (libpng up to the image data, the transformations set up) beside libvips'
// vips_image_new_from_buffer in the same process, which reads the header
// and leaves the pixels for later, one thread each. Prints both times and the
// ratio ours / libvips (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/formats/read_png.h"
#include "paired_timing.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// The page is written by Pillow, with text chunks before the image data as
// scanners' software writes them.
const std::vector<uint8_t>& page() {
    static std::vector<uint8_t> bytes = [] {
        kv::test::TempDir dir("pngbench");
        const std::string path = dir.file("page.png");
        const char* script = R"(import sys
from PIL import Image, PngImagePlugin
w, h = 2480, 3508
im = Image.linear_gradient('L').resize((w, h)).convert('RGB')
meta = PngImagePlugin.PngInfo()
meta.add_text('Software', 'scanner')
meta.add_text('Comment', 'A4 page at 300 dpi')
im.save(sys.argv[1], dpi=(300, 300), pnginfo=meta, compress_level=1)
)";
        if (!kv::test::run_tool({kv::test::python(), "-c", script, path}).ok()) {
            std::abort();
        }
        return kv::test::read_bytes(path);
    }();
    return bytes;
}

bool header_ours(const std::vector<uint8_t>& file) {
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    std::unique_ptr<RstReadPNGHeader> h(RstReadPNG::private_header(&storage));
    return h && h->rst_header().width == kWidth && h->x_resolution() == 300;
}

bool header_vips(const std::vector<uint8_t>& file) {
    VipsImage* image = vips_image_new_from_buffer(file.data(), file.size(), "", nullptr);
    const bool ok = image && image->Xsize == kWidth && int(image->Xres * 25.4 + 0.5) == 300;
    if (image) {
        g_object_unref(image);
    }
    return ok;
}

void BM_PngA4Header(benchmark::State& state) {
    const std::vector<uint8_t>& file = page();
    kv::bench::run_paired(
        state, "PNG header of an A4 page", "libvips", [&] { return header_ours(file); },
        [&] { return header_vips(file); });
}

BENCHMARK(BM_PngA4Header)->Unit(benchmark::kMicrosecond)->Iterations(301);

} // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) {
        return 1;
    }
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
