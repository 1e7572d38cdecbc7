// PDF writing of letter pages at 300 dpi (2550 x 3300), like against like:
// - ten JPEG files as coded input through our writer beside img2pdf.convert,
//   both timed inside their process on bytes already in memory (img2pdf in
//   one Python process that takes its turns with ours);
// - one raw RGB page coded as JPEG by our writer beside libjpeg-turbo's
//   TurboJPEG encoder in this process, whose output goes through the same
//   document wrapping.
// Each prints the time ratio ours / peer (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include "paired_timing.h"
#include "peer_tool.h"
#include "python_peer.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/pdf/write_pdf.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

std::vector<uint8_t> make_page(int seed) {
    return kv::test::make_letter_page(kWidth, kHeight, 3, seed);
}

std::vector<uint8_t> turbo_jpeg(const std::vector<uint8_t>& px) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, px.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_422, 75, 0) !=
        0) {
        std::abort();
    }
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// One document of the coded pages; returns its size.
size_t write_coded(const std::vector<std::vector<uint8_t>>& pages) {
    MemoryOutputStorage storage(1 << 20);
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFOption option(4, 300, true, 75, 3, 0);
    RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_ycbcr(), RST_ENCODE_JPEG);
    for (const auto& jpeg : pages) {
        ByteArrayInputStorage in(jpeg.data(), int(jpeg.size()));
        RstWrite* w =
            RstWritePDF::create(RstReadCode::create(&in, h, int(jpeg.size()), false), m, &option);
        while (w->write() != 0) {
        }
        w->end();
    }
    if (!m->close()) {
        std::abort();
    }
    RstWriteMultiPageManager::release(m);
    return size_t(storage.size());
}

size_t write_raw(const std::vector<uint8_t>& px) {
    MemoryOutputStorage storage(1 << 20);
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFOption option(4, 300, true, 75, 3, 0);
    RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_rgb());
    RstRoot* reader = RstReadRawFromByteArray::create(px.data(), h, kWidth * 3, false, false);
    RstWrite* w = RstWritePDF::create(reader, m, &option);
    while (w->write() != 0) {
    }
    w->end();
    if (!m->close()) {
        std::abort();
    }
    RstWriteMultiPageManager::release(m);
    return size_t(storage.size());
}

// Bytes counted by the last write, for the counters.
size_t g_bytes = 0;

void BM_PdfTenCodedJpegs(benchmark::State& state) {
    static std::vector<std::vector<uint8_t>> pages;
    if (pages.empty()) {
        for (int i = 0; i < 10; ++i) {
            pages.push_back(turbo_jpeg(make_page(i)));
        }
    }
    const std::string dir = kv::bench::temp_dir("pdfbench");
    std::vector<std::string> files;
    for (size_t i = 0; i < pages.size(); ++i) {
        files.push_back(dir + "/p" + std::to_string(i) + ".jpg");
        kv::test::write_bytes(files.back(), pages[i]);
    }
    // img2pdf on the same JPEG bytes, already read into memory.
    kv::bench::PythonPeer img2pdf("import img2pdf\n"
                                  "data = [open(f, 'rb').read() for f in args]\n"
                                  "ops['convert'] = lambda: img2pdf.convert(data)\n",
                                  files);
    if (!img2pdf.has("convert")) {
        state.SkipWithError("python3 with img2pdf is missing");
        return;
    }
    kv::bench::run_rounds(state, "ten coded JPEG pages",
                          kv::bench::timed([&] { return (g_bytes = write_coded(pages)) > 0; }),
                          {{"img2pdf", img2pdf.side("convert")}});
    state.counters["bytes"] = double(g_bytes);
}

// The peer: TurboJPEG's encoder, then the same document wrapping.
void BM_PdfRawRgbPage(benchmark::State& state) {
    static std::vector<uint8_t> px = make_page(0);
    kv::bench::run_paired(
        state, "raw RGB page as JPEG", "TurboJPEG", [&] { return (g_bytes = write_raw(px)) > 0; },
        [&] { return write_coded({turbo_jpeg(px)}) > 0; });
    state.counters["bytes"] = double(g_bytes);
}

BENCHMARK(BM_PdfTenCodedJpegs)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_PdfRawRgbPage)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
