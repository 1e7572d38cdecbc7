// Saving an RGB page held in memory as BMP onto a tmpfs, beside a plain
// write() of the same file bytes (the floor: what any BMP writer must at
// least do), at 300 dpi (2550 x 3300) and 600 dpi (5100 x 6600) Letter. Both
// run alternately in one loop; each prints both times and the ratio
// ours / write (goal: 1.2 or less).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> bmp; // the file our writer makes, for the plain write
};

RstRoot* page_reader(const Page& p) {
    return RstReadRawFromByteArray::create(p.rgb.data(),
                                           RstHeader(p.width, p.height, 8, 3, rst_color_type_rgb()),
                                           p.width * 3, false, false);
}

// Our writer over a buffered file storage, as the page saver drives it.
bool write_ours(const Page& p, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    BufferedFileOutputStorage storage(f);
    bool ok = rst_run_writer(RstWriteBMP::create(page_reader(p), &storage, 300, 300, 0)) == 1;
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
    MemoryOutputStorage memory;
    rst_run_writer(RstWriteBMP::create(page_reader(*p), &memory, 300, 300, 0));
    std::unique_ptr<InputStorage> in(memory.create_input_storage());
    p->bmp.resize(size_t(in->size()));
    in->seek_from_begin(0);
    in->read(p->bmp.data(), int(p->bmp.size()));
    pages.push_back(std::move(p));
    return *pages.back();
}

void BM_BmpOntoTmpfs(benchmark::State& state) {
    Page& p = page(int(state.range(0)), int(state.range(1)));
    const std::string dir = kv::bench::tmpfs_dir("bench_bmp");
    const std::string ours = dir + "/ours.bmp", plain = dir + "/plain.bmp";
    kv::bench::run_paired(
        state, "BMP " + std::to_string(p.width) + "x" + std::to_string(p.height), "write()",
        [&] {
            ::unlink(ours.c_str());
            return write_ours(p, ours);
        },
        [&] {
            ::unlink(plain.c_str());
            return write_plain(p, plain);
        });
}

BENCHMARK(BM_BmpOntoTmpfs)
    ->Args({2550, 3300})
    ->Args({5100, 6600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace

BENCHMARK_MAIN();
