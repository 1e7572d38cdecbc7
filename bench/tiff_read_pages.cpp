// Reading TIFF pages as other programs write them: ten 300 dpi letter pages
// (2550 x 3300), two of each kind (uncompressed RGB, LZW with the horizontal
// predictor on RGB, PackBits gray, Group 4 bilevel, JPEG gray), written by
// tiffcp from generated pages. Each kind is read from memory through
// RstReadTIFF (header, page reader, every line) beside libtiff in the same
// process reading the same bytes (TIFFClientOpen over memory, every strip
// through TIFFReadEncodedStrip), alternately in one loop, each side timed by
// this thread's processor time. Prints each ratio ours / libtiff (goal: 1.0
// or less).
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/tiff/read_tiff.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/run_tool.h"
#include "tests/support/text_page.h"
#include "tests/support/tiff_builder.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kPagesPerKind = 2;

struct Kind {
    const char* name;
    int samples;
    int bits;
    std::vector<std::string> tiffcp;
};

const Kind kKinds[] = {
    {"uncompressed RGB", 3, 8, {"-c", "none"}},
    {"LZW with predictor, RGB", 3, 8, {"-c", "lzw:2"}},
    {"PackBits gray", 1, 8, {"-c", "packbits"}},
    {"Group 4", 1, 1, {"-c", "g4"}},
    {"JPEG gray", 1, 8, {"-c", "jpeg", "-r", "64"}},
};

// The kind's pages as tiffcp writes them; empty when a tool failed.
std::vector<uint8_t> make_file(const Kind& k) {
    std::string dir = kv::bench::tmpfs_dir("tiffpages");
    std::vector<std::string> argv{"tiffcp"};
    argv.insert(argv.end(), k.tiffcp.begin(), k.tiffcp.end());
    for (int p = 0; p < kPagesPerKind; ++p) {
        kv::test::TiffBuilder b;
        std::vector<uint8_t> pixels =
            k.bits == 1 ? kv::test::make_bilevel_text_page(kWidth, kHeight, uint32_t(p + 1))
                        : kv::test::make_letter_page(kWidth, kHeight, k.samples, p);
        const uint16_t photometric = k.bits == 1 ? 0 : k.samples == 3 ? 2 : 1;
        b.add_page(kWidth, kHeight, uint16_t(k.samples), uint16_t(k.bits), photometric, 1, {pixels},
                   kHeight);
        std::string source = dir + "/source" + std::to_string(p) + ".tif";
        b.write(source);
        argv.push_back(source);
    }
    std::string out = dir + "/pages.tif";
    argv.push_back(out);
    if (!kv::test::run_tool(argv).ok()) {
        return {};
    }
    return kv::test::read_bytes(out);
}

const std::vector<uint8_t>& file_of(const Kind& k) {
    static std::map<const Kind*, std::vector<uint8_t>> files;
    auto it = files.find(&k);
    if (it == files.end()) {
        it = files.emplace(&k, make_file(k)).first;
    }
    return it->second;
}

// Every line of every page through the library's TIFF reader; a byte of
// each line is summed so that no read can be left out.
bool read_ours(const std::vector<uint8_t>& file, uint32_t& sum) {
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    std::vector<uint8_t> line;
    for (uint32_t page = 1; page <= kPagesPerKind; ++page) {
        storage.seek_from_begin(0);
        std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&storage, page));
        if (!h) {
            return false;
        }
        RstNodePtr node(RstReadTIFF::create(&storage, h.get()));
        auto* r = node.as<RstRead>();
        if (!r) {
            return false;
        }
        RstHeader header(*r);
        line.resize(size_t(r->line_bytes()));
        for (int y = 0; y < header.height; ++y) {
            if (r->read(line.data()) <= 0) {
                return false;
            }
            sum += line[size_t(y) % line.size()];
        }
    }
    return true;
}

// libtiff over the same bytes in memory.
struct Memory {
    const std::vector<uint8_t>* bytes;
    toff_t at = 0;
};

tsize_t memory_read(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<Memory*>(h);
    tsize_t left = tsize_t(m->bytes->size() - m->at);
    if (n > left) {
        n = left;
    }
    std::memcpy(buf, m->bytes->data() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}
tsize_t memory_write(thandle_t, tdata_t, tsize_t) {
    return 0;
}
toff_t memory_seek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<Memory*>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->bytes->size();
    m->at = base + offset;
    return m->at;
}
int memory_close(thandle_t) {
    return 0;
}
toff_t memory_size(thandle_t h) {
    return static_cast<Memory*>(h)->bytes->size();
}
int memory_map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void memory_unmap(thandle_t, tdata_t, toff_t) {}

bool read_libtiff(const std::vector<uint8_t>& file, uint32_t& sum) {
    Memory m{&file};
    TIFF* t = TIFFClientOpen("pages", "rm", &m, memory_read, memory_write, memory_seek,
                             memory_close, memory_size, memory_map, memory_unmap);
    if (!t) {
        return false;
    }
    bool ok = true;
    std::vector<uint8_t> strip;
    for (int page = 0; page < kPagesPerKind && ok; ++page) {
        ok = TIFFSetDirectory(t, tdir_t(page)) == 1;
        tmsize_t size = TIFFStripSize(t);
        strip.resize(size_t(size));
        for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(t); ++s) {
            tmsize_t got = TIFFReadEncodedStrip(t, s, strip.data(), size);
            ok = got > 0;
            sum += ok ? strip[size_t(s) % size_t(got)] : 0;
        }
    }
    TIFFClose(t);
    return ok;
}

void BM_ReadPages(benchmark::State& state, const Kind* k) {
    const std::vector<uint8_t>& file = file_of(*k);
    if (file.empty()) {
        state.SkipWithError("tiffcp failed");
        return;
    }
    TIFFSetWarningHandler(nullptr);
    uint32_t ours_sum = 0, peer_sum = 0;
    // Both sides work on this thread alone: its processor time, so that
    // waiting for a processor on a loaded machine counts on neither side.
    kv::bench::run_rounds(
        state, std::string(k->name) + ", two pages",
        kv::bench::cpu_timed([&] { return read_ours(file, ours_sum); }),
        {{"libtiff", kv::bench::cpu_timed([&] { return read_libtiff(file, peer_sum); })}});
    benchmark::DoNotOptimize(ours_sum + peer_sum);
    state.counters["file_mb"] = double(file.size()) / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(BM_ReadPages, raw_rgb, &kKinds[0])->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK_CAPTURE(BM_ReadPages, lzw_predictor_rgb, &kKinds[1])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ReadPages, packbits_gray, &kKinds[2])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ReadPages, group4, &kKinds[3])->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK_CAPTURE(BM_ReadPages, jpeg_gray, &kKinds[4])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

BENCHMARK_MAIN();
