// Saving a page held in memory as BMP onto a tmpfs, beside a plain write()
// of the same file bytes (the floor: what any BMP writer must at least do),
// at 300 dpi (2550 x 3300) and 600 dpi (5100 x 6600) Letter. The page is held
// as the push-scan program holds it (a bottom-up BGR DIB, read as its BMP
// saver reads it) and, second, as RGB rows top-down, which the writer turns
// into BGR on the way. Ours and write() run alternately in one loop; each
// case prints both times and the ratio ours / write (goal: 1.2 or less).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imaging/color/reverse_channel.h"
#include "imaging/color/write_bmp.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/run_writer.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/page_generator.h"

namespace {

struct Page {
    int width, height;
    std::vector<uint8_t> rgb; // top-down RGB rows, unpadded
    std::vector<uint8_t> dib; // bottom-up BGR rows padded to four bytes
    int dib_stride = 0;
    std::vector<uint8_t> bmp; // the file our writer makes, for the plain write
};

enum class Held { dib, rgb };

RstRoot* page_reader(const Page& p, Held held) {
    RstHeader h(p.width, p.height, 8, 3, rst_color_type_rgb());
    if (held == Held::rgb) {
        return RstReadRawFromByteArray::create(p.rgb.data(), h, p.width * 3, false, false);
    }
    // As the BMP page saver reads a scanned DIB: bottom-up rows, swapped to
    // RGB on the way (a swap the BMP writer cancels).
    RstRoot* raw = RstReadRawFromByteArray::create(p.dib.data(), h, p.dib_stride, true, false);
    return raw ? RstReverseChannel3UInt8::create(raw) : nullptr;
}

// Our writer over a buffered file storage, as the page saver drives it.
bool write_ours(const Page& p, Held held, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    BufferedFileOutputStorage storage(f);
    bool ok = rst_run_writer(RstWriteBMP::create(page_reader(p, held), &storage, 300, 300, 0)) == 1;
    storage.close();
    return ok && !storage.io_failed();
}

bool write_plain(const Page& p, const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < p.bmp.size()) {
        ssize_t n = ::write(fd, p.bmp.data() + done, p.bmp.size() - done);
        if (n <= 0) {
            break;
        }
        done += size_t(n);
    }
    return ::close(fd) == 0 && done == p.bmp.size();
}

std::vector<uint8_t> bmp_in_memory(const Page& p, Held held) {
    MemoryOutputStorage memory;
    rst_run_writer(RstWriteBMP::create(page_reader(p, held), &memory, 300, 300, 0));
    std::unique_ptr<InputStorage> in(memory.create_input_storage());
    std::vector<uint8_t> bytes(size_t(in->size()));
    in->seek_from_begin(0);
    in->read(bytes.data(), int(bytes.size()));
    return bytes;
}

Page& page(int width, int height) {
    static std::vector<std::unique_ptr<Page>> pages;
    for (auto& p : pages) {
        if (p->width == width && p->height == height) {
            return *p;
        }
    }
    auto p = std::make_unique<Page>();
    p->width = width;
    p->height = height;
    p->rgb = kv::test::make_page(width, height, 3, 7);
    p->dib_stride = (width * 3 + 3) / 4 * 4;
    p->dib.assign(size_t(p->dib_stride) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = p->rgb.data() + size_t(y) * size_t(width) * 3;
        uint8_t* to = p->dib.data() + size_t(height - 1 - y) * size_t(p->dib_stride);
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    p->bmp = bmp_in_memory(*p, Held::rgb);
    if (p->bmp.empty() || bmp_in_memory(*p, Held::dib) != p->bmp) {
        std::fprintf(stderr, "the DIB and the RGB rows gave different files\n");
        std::abort();
    }
    pages.push_back(std::move(p));
    return *pages.back();
}

void run_case(benchmark::State& state, Held held) {
    Page& p = page(int(state.range(0)), int(state.range(1)));
    const std::string dir = kv::bench::tmpfs_dir("bench_bmp");
    const std::string ours = dir + "/ours.bmp", plain = dir + "/plain.bmp";
    const std::string name =
        std::string(held == Held::dib ? "BMP from a DIB " : "BMP from RGB rows ") +
        std::to_string(p.width) + "x" + std::to_string(p.height);
    kv::bench::run_paired(
        state, name, "write()",
        [&] {
            ::unlink(ours.c_str());
            return write_ours(p, held, ours);
        },
        [&] {
            ::unlink(plain.c_str());
            return write_plain(p, plain);
        });
}

void BM_BmpFromDibOntoTmpfs(benchmark::State& state) {
    run_case(state, Held::dib);
}

void BM_BmpFromRgbRowsOntoTmpfs(benchmark::State& state) {
    run_case(state, Held::rgb);
}

BENCHMARK(BM_BmpFromDibOntoTmpfs)
    ->Args({2550, 3300})
    ->Args({5100, 6600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(31);

BENCHMARK(BM_BmpFromRgbRowsOntoTmpfs)
    ->Args({2550, 3300})
    ->Args({5100, 6600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(31);

} // namespace

BENCHMARK_MAIN();
