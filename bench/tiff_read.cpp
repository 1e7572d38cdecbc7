// Reading the raw lines of a ten-page uncompressed TIFF document (2550 x 3300
// RGB at 300 dpi, one inch of rows per strip) the way the library's readers
// do: one raw reader per strip over the document's storage. From the file
// (a buffered file storage) beside from memory (a byte-array storage over the
// same bytes), alternately in one loop; prints both times and the ratio
// file / memory (goal: 1.2 or less).
//
// The file lies twice: on a tmpfs and in the temporary folder (a disk
// filesystem here), where it is read from the page cache; both measure the
// program and the kernel, not a disk. The reference lines show what the
// machine allows: the kernel's copy out of the page cache (a bare read() of
// the whole file into one block) against a memcpy of the same bytes, and the
// least any reader that gets its bytes with read() can do (read() into a
// block, each line copied out of it) against the memory path's line copies.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/files.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kPages = 10;
constexpr int kRowsPerStrip = 300;
constexpr size_t kLineBytes = size_t(kWidth) * 3;
// The block of the reference reads: what the raw reader asks of a file.
constexpr size_t kBlockBytes = 256u << 10;

struct Strip {
    uint32_t offset;
    int rows;
};

struct Document {
    std::string tmpfs_path; // on /dev/shm
    std::string disk_path;  // in the temporary folder
    std::string disk_kind;  // what filesystem that is
    std::vector<uint8_t> bytes;
    std::vector<std::vector<Strip>> pages;
};

std::string filesystem_kind(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) {
        return "unknown filesystem";
    }
    switch (fs.f_type) {
    case 0x01021994:
        return "tmpfs";
    case 0xEF53:
        return "ext4, page-cached";
    case 0x58465342:
        return "xfs, page-cached";
    case 0x9123683E:
        return "btrfs, page-cached";
    default:
        return "page-cached";
    }
}

// True when every byte of the file is in the page cache (a read that must
// not wait for the disk gets them all).
bool fully_cached(const std::string& path, size_t size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::vector<uint8_t> block(kBlockBytes);
    size_t done = 0;
    while (done < size) {
        iovec v{block.data(), block.size()};
        ssize_t r = ::preadv2(fd, &v, 1, off_t(done), RWF_NOWAIT);
        if (r <= 0) {
            break;
        }
        done += size_t(r);
    }
    ::close(fd);
    return done == size;
}

const Document& document() {
    static Document d = [] {
        Document doc;
        doc.tmpfs_path = kv::bench::tmpfs_dir("tiffread") + "/document.tif";
        std::vector<Page> pages;
        for (int i = 0; i < kPages; ++i) {
            pages.push_back(make_page(kWidth, kHeight, 3, i + 1));
        }
        if (!write_tiff_pages(doc.tmpfs_path, pages, 300, kRowsPerStrip)) {
            std::abort();
        }
        doc.bytes = kv::test::read_bytes(doc.tmpfs_path);
        std::string disk_dir = kv::bench::temp_dir("tiffread");
        doc.disk_path = disk_dir + "/document.tif";
        // Written by the same writer: how a file was written sets how its
        // bytes lie in the page cache (ext4 keeps the folio sizes of the
        // writes), and that weighs on every later read.
        if (!write_tiff_pages(doc.disk_path, pages, 300, kRowsPerStrip) ||
            kv::test::read_bytes(doc.disk_path) != doc.bytes) {
            std::abort();
        }
        doc.disk_kind = filesystem_kind(disk_dir);
        // The strips as libtiff finds them.
        TIFF* t = TIFFOpen(doc.tmpfs_path.c_str(), "r");
        do {
            uint64_t* offsets = nullptr;
            TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets);
            std::vector<Strip> strips;
            for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
                strips.push_back({uint32_t(offsets[s]),
                                  std::min(kRowsPerStrip, kHeight - int(s) * kRowsPerStrip)});
            }
            doc.pages.push_back(strips);
        } while (TIFFReadDirectory(t));
        TIFFClose(t);
        return doc;
    }();
    return d;
}

// Every line of every strip through a raw reader over `storage`; the sum of
// a byte per line keeps the reads from being optimised away.
bool read_lines(InputStorage& storage, const Document& doc, uint32_t& sum) {
    std::vector<uint8_t> line(kLineBytes);
    for (const auto& strips : doc.pages) {
        for (const Strip& s : strips) {
            if (storage.seek_from_begin(int(s.offset)) != int(s.offset)) {
                return false;
            }
            RstHeader h(kWidth, s.rows, 8, 3, rst_color_type_rgb());
            RstNodePtr reader(RstReadRaw::create(&storage, h, unsigned(kLineBytes), false, false));
            auto* r = dynamic_cast<RstRead*>(reader.get());
            if (!r) {
                return false;
            }
            for (int y = 0; y < s.rows; ++y) {
                if (r->read(line.data()) != int(line.size())) {
                    return false;
                }
                sum += line[size_t(y) % line.size()];
            }
        }
    }
    return true;
}

bool read_file_lines(const std::string& path, const Document& doc, uint32_t& sum) {
    BufferedFileInputStorage file;
    return file.open(path) && read_lines(file, doc, sum);
}

bool read_memory_lines(const Document& doc, uint32_t& sum) {
    ByteArrayInputStorage memory(doc.bytes.data(), int(doc.bytes.size()));
    return read_lines(memory, doc, sum);
}

// --- the references: no library code, only the copies ----------------------

// Gives each block of the file, read() into `block`, to `use`.
template <class Use>
bool read_blocks(const std::string& path, std::vector<uint8_t>& block, Use use) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (;;) {
        ssize_t r = ::read(fd, block.data(), block.size());
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        use(block.data(), size_t(r));
    }
    ::close(fd);
    return ok;
}

// Copies one line at a time into a line of its own, as a reader's caller
// gets it; the sum of a byte per line keeps the copies from going away.
struct LineCopier {
    std::vector<uint8_t> line = std::vector<uint8_t>(kLineBytes);
    uint32_t sum = 0;
    size_t y = 0;
    void copy(const uint8_t* at) {
        std::memcpy(line.data(), at, kLineBytes);
        sum += line[y++ % kLineBytes];
    }
};

// The document's bytes from its first strip on, as whole lines: read() into
// `block` (whole lines at a time), each line copied out of it.
bool read_floor(const std::string& path, const Document& doc, std::vector<uint8_t>& block,
                uint32_t& sum) {
    LineCopier c;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t at = doc.pages.front().front().offset;
    bool ok = true;
    for (;;) {
        ssize_t r = ::pread(fd, block.data(), block.size(), off_t(at));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < ssize_t(kLineBytes)) {
            ok = r >= 0;
            break;
        }
        for (size_t o = 0; o + kLineBytes <= size_t(r); o += kLineBytes) {
            c.copy(block.data() + o);
        }
        at += size_t(r) / kLineBytes * kLineBytes;
    }
    ::close(fd);
    sum = c.sum;
    return ok;
}

// The copy of the document a benchmark reads, and what it lies on. False
// (the benchmark ends with an error) when the copy on disk has left the page
// cache, so that no line ever times the disk.
bool pick_file(benchmark::State& state, bool on_tmpfs, std::string& path, std::string& kind) {
    const Document& doc = document();
    path = on_tmpfs ? doc.tmpfs_path : doc.disk_path;
    kind = on_tmpfs ? "tmpfs" : doc.disk_kind;
    if (!on_tmpfs && !fully_cached(path, doc.bytes.size())) {
        state.SkipWithError("the file on disk is not in the page cache");
        return false;
    }
    return true;
}

void BM_TiffTenPagesRawLines(benchmark::State& state, bool on_tmpfs) {
    const Document& doc = document();
    std::string path, kind;
    if (!pick_file(state, on_tmpfs, path, kind)) {
        return;
    }
    uint32_t sum_file = 0, sum_memory = 0;
    kv::bench::run_paired(
        state, "TIFF ten pages' raw lines from a file (" + kind + ")", "from memory",
        [&] { return read_file_lines(path, doc, sum_file); },
        [&] { return read_memory_lines(doc, sum_memory); });
    if (sum_file != sum_memory) {
        state.SkipWithError("the file and the memory gave different lines");
    }
}

// The kernel's copy out of the page cache against the same copy in memory:
// read() of the whole file in blocks into one block, and memcpy of the same
// bytes in the same blocks into one block.
void BM_ReferenceKernelCopy(benchmark::State& state, bool on_tmpfs) {
    const Document& doc = document();
    std::string path, kind;
    if (!pick_file(state, on_tmpfs, path, kind)) {
        return;
    }
    std::vector<uint8_t> block(kBlockBytes);
    uint32_t sum = 0;
    kv::bench::run_paired(
        state, "reference: bare read() of the file (" + kind + ") in 256 KiB blocks",
        "memcpy of the same bytes in 256 KiB blocks",
        [&] { return read_blocks(path, block, [&](const uint8_t* b, size_t) { sum += b[0]; }); },
        [&] {
            for (size_t at = 0; at < doc.bytes.size(); at += block.size()) {
                size_t n = std::min(block.size(), doc.bytes.size() - at);
                std::memcpy(block.data(), doc.bytes.data() + at, n);
                sum += block[0];
            }
            return true;
        });
    benchmark::DoNotOptimize(sum);
}

// The least a reader that gets its bytes with read() can do: whole blocks
// of lines read() into one block, each line copied out of it, against the
// memory path's copy of each line out of the stored bytes.
void BM_ReferenceReadFloor(benchmark::State& state, bool on_tmpfs) {
    const Document& doc = document();
    std::string path, kind;
    if (!pick_file(state, on_tmpfs, path, kind)) {
        return;
    }
    const size_t first = doc.pages.front().front().offset;
    std::vector<uint8_t> block((kBlockBytes / kLineBytes) * kLineBytes);
    uint32_t sum_file = 0, sum_memory = 0;
    kv::bench::run_paired(
        state, "reference: read() of blocks of lines (" + kind + ") + the lines copied out",
        "the lines copied out of memory", [&] { return read_floor(path, doc, block, sum_file); },
        [&] {
            LineCopier c;
            for (size_t at = first; at + kLineBytes <= doc.bytes.size(); at += kLineBytes) {
                c.copy(doc.bytes.data() + at);
            }
            sum_memory = c.sum;
            return true;
        });
    if (sum_file != sum_memory) {
        state.SkipWithError("the file and the memory gave different lines");
    }
}

// The library's file path against the read() floor on the same file: what
// the storages and the reader add to the kernel's copy and the line copies.
void BM_ReferenceOursAgainstFloor(benchmark::State& state, bool on_tmpfs) {
    const Document& doc = document();
    std::string path, kind;
    if (!pick_file(state, on_tmpfs, path, kind)) {
        return;
    }
    std::vector<uint8_t> block((kBlockBytes / kLineBytes) * kLineBytes);
    uint32_t sum = 0;
    kv::bench::run_paired(
        state, "reference: raw lines from the file (" + kind + ")",
        "read() of blocks of lines + the lines copied out",
        [&] { return read_file_lines(path, doc, sum); },
        [&] { return read_floor(path, doc, block, sum); });
    benchmark::DoNotOptimize(sum);
}

BENCHMARK_CAPTURE(BM_TiffTenPagesRawLines, tmpfs, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_TiffTenPagesRawLines, page_cache, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ReferenceKernelCopy, tmpfs, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ReferenceKernelCopy, page_cache, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ReferenceReadFloor, tmpfs, true)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK_CAPTURE(BM_ReferenceReadFloor, page_cache, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ReferenceOursAgainstFloor, tmpfs, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ReferenceOursAgainstFloor, page_cache, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

} // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
