// Decoding every line of an A4 page at 300 dpi (2480 x 3508, 8-bit palette
// indices) from a GIF file in memory, plain and interlaced: the GIF decoder
// beside giflib's DGifSlurp in the same process, both into memory of their
// own (ours the caller's), one thread each. The page is written by Pillow. Prints both times and
// the ratio ours / giflib (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/formats/gif_decoder.h"
#include "paired_timing.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// A scanned page's look in 256 colours: gradients, text-like strokes.
const char* kPage = R"(import sys
from PIL import Image, ImageDraw
w, h = 2480, 3508
im = Image.linear_gradient('L').resize((w, h)).convert('RGB')
draw = ImageDraw.Draw(im)
for y in range(200, h - 200, 60):
    for x in range(200, w - 200, 90):
        draw.rectangle([x, y, x + 40 + (x * y) % 37, y + 30], fill=((x * 3) % 256, 40, y % 256))
pal = im.quantize(256)
pal.save(sys.argv[1], interlace=False)
pal.save(sys.argv[2], interlace=True)
)";

struct Files {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> interlaced;
};

const Files& files() {
    static Files f = [] {
        kv::test::TempDir dir("gifbench");
        if (!kv::test::run_tool({kv::test::python(), "-c", kPage, dir.file("plain.gif"),
                                 dir.file("interlaced.gif")})
                 .ok()) {
            std::abort();
        }
        return Files{kv::test::read_bytes(dir.file("plain.gif")),
                     kv::test::read_bytes(dir.file("interlaced.gif"))};
    }();
    return f;
}

bool read_ours(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    RuvalinStream* stream = rstCreateStreamByRuvalinInputStorage(&storage);
    RstInstanceTamvir* gif = rst_gif_decoder_create(stream, 0, kHeight);
    RstTamvirDescription d{};
    bool ok = gif && gif->begin(gif, &d) == 1 && d.width == kWidth && d.height == kHeight;
    for (int y = 0; ok && y < kHeight; ++y) {
        ok = gif->line(gif, out.data() + size_t(y) * kWidth) == 1;
    }
    if (gif) {
        gif->end(gif);
    }
    stream->free(stream);
    return ok;
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

int read_memory(GifFileType* gif, GifByteType* buf, int n) {
    auto* m = static_cast<Memory*>(gif->UserData);
    const size_t k = std::min(size_t(n), m->bytes->size() - m->at);
    std::memcpy(buf, m->bytes->data() + m->at, k);
    m->at += k;
    return int(k);
}

// giflib's slurp undoes the interlacing itself; the rows stay in its own
// memory, handed to `keep` when it is given.
bool read_giflib(const std::vector<uint8_t>& file, std::vector<uint8_t>* keep) {
    Memory m{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&m, read_memory, &error);
    if (!gif) {
        return false;
    }
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 &&
                    gif->SavedImages[0].ImageDesc.Width == kWidth &&
                    gif->SavedImages[0].ImageDesc.Height == kHeight;
    if (ok && keep) {
        const GifByteType* rows = gif->SavedImages[0].RasterBits;
        keep->assign(rows, rows + size_t(kWidth) * kHeight);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

void BM_GifA4Lines(benchmark::State& state, bool interlaced) {
    const Files& f = files();
    const std::vector<uint8_t>& file = interlaced ? f.interlaced : f.plain;
    std::vector<uint8_t> ours(size_t(kWidth) * kHeight), theirs(ours.size());
    kv::bench::run_paired(
        state, std::string("GIF lines of an A4 8-bit page") + (interlaced ? ", interlaced" : ""),
        "giflib DGifSlurp", [&] { return read_ours(file, ours); },
        [&] { return read_giflib(file, nullptr); });
    if (!read_giflib(file, &theirs) || ours != theirs) {
        state.SkipWithError("the decoders gave different lines");
    }
}

BENCHMARK_CAPTURE(BM_GifA4Lines, plain, false)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK_CAPTURE(BM_GifA4Lines, interlaced, true)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
