// Reading the raw lines of a ten-page uncompressed TIFF document (2550 x 3300
// RGB at 300 dpi, one inch of rows per strip) the way the library's readers
// do: one raw reader per strip over the document's storage. From the file
// (a buffered file storage) beside from memory (a byte-array storage over the
// same bytes), alternately in one loop; prints both times and the ratio
// file / memory (goal: 1.2 or less).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdint>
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

struct Strip {
    uint32_t offset;
    int rows;
};

struct Document {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<Strip>> pages;
};

const Document& document() {
    static Document d = [] {
        Document doc;
        doc.path = kv::bench::tmpfs_dir("tiffread") + "/document.tif";
        std::vector<Page> pages;
        for (int i = 0; i < kPages; ++i) {
            pages.push_back(make_page(kWidth, kHeight, 3, i + 1));
        }
        if (!write_tiff_pages(doc.path, pages, 300, kRowsPerStrip)) {
            std::abort();
        }
        doc.bytes = kv::test::read_bytes(doc.path);
        // The strips as libtiff finds them.
        TIFF* t = TIFFOpen(doc.path.c_str(), "r");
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
    std::vector<uint8_t> line(size_t(kWidth) * 3);
    for (const auto& strips : doc.pages) {
        for (const Strip& s : strips) {
            if (storage.seek_from_begin(int(s.offset)) != int(s.offset)) {
                return false;
            }
            RstHeader h(kWidth, s.rows, 8, 3, rst_color_type_rgb());
            RstNodePtr reader(RstReadRaw::create(&storage, h, unsigned(kWidth * 3), false, false));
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

void BM_TiffTenPagesRawLines(benchmark::State& state) {
    const Document& doc = document();
    uint32_t sum_file = 0, sum_memory = 0;
    kv::bench::run_paired(
        state, "TIFF ten pages' raw lines", "from memory",
        [&] {
            BufferedFileInputStorage file;
            return file.open(doc.path) && read_lines(file, doc, sum_file);
        },
        [&] {
            ByteArrayInputStorage memory(doc.bytes.data(), int(doc.bytes.size()));
            return read_lines(memory, doc, sum_memory);
        });
    if (sum_file != sum_memory) {
        state.SkipWithError("the file and the memory gave different lines");
    }
}

BENCHMARK(BM_TiffTenPagesRawLines)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
