// PDF writing of letter pages at 300 dpi (2550 x 3300), like against like:
// - ten JPEG files as coded input through our writer beside img2pdf.convert,
//   both timed inside their process on bytes already in memory;
// - one raw RGB page coded as JPEG by our writer beside libjpeg-turbo's
//   TurboJPEG encoder in this process, whose output goes through the same
//   document wrapping.
// Each prints the time ratio ours / peer (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include "peer_tool.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/pdf/write_pdf.h"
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

template <class F> double seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// img2pdf.convert on the files, timed inside Python (best of three); -1 when
// Python or img2pdf is missing.
double time_img2pdf(const std::vector<std::string>& files, const std::string& dir) {
    std::string script = dir + "/img2pdf_time.py";
    std::ofstream(script) << "import sys, time, img2pdf\n"
                             "data = [open(f, 'rb').read() for f in sys.argv[2:]]\n"
                             "best = None\n"
                             "for _ in range(3):\n"
                             "    t0 = time.perf_counter()\n"
                             "    pdf = img2pdf.convert(data)\n"
                             "    t = time.perf_counter() - t0\n"
                             "    best = t if best is None or t < best else best\n"
                             "open(sys.argv[1], 'w').write('%.6f' % best)\n";
    std::vector<std::string> argv{"/usr/bin/python3", script, dir + "/img2pdf.txt"};
    argv.insert(argv.end(), files.begin(), files.end());
    if (kv::bench::run_seconds(argv) < 0) {
        return -1;
    }
    std::ifstream in(dir + "/img2pdf.txt");
    double t = -1;
    in >> t;
    return t;
}

void BM_PdfTenCodedJpegs(benchmark::State& state) {
    static std::vector<std::vector<uint8_t>> pages;
    if (pages.empty()) {
        for (int i = 0; i < 10; ++i) {
            pages.push_back(turbo_jpeg(make_page(i)));
        }
    }
    std::string dir = kv::bench::temp_dir("pdfbench");
    std::vector<std::string> files;
    for (size_t i = 0; i < pages.size(); ++i) {
        files.push_back(dir + "/p" + std::to_string(i) + ".jpg");
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(pages[i].data()),
                   std::streamsize(pages[i].size()));
    }
    double peer = time_img2pdf(files, dir);
    std::filesystem::remove_all(dir);
    double best = -1;
    size_t bytes = 0;
    for (auto _ : state) {
        double t = seconds([&] { bytes = write_coded(pages); });
        best = best < 0 || t < best ? t : best;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["ratio"] = peer > 0 ? best / peer : 0;
    std::printf("ten coded JPEG pages: ours %.1f ms, img2pdf %.1f ms, ratio %.2f\n", best * 1000,
                peer * 1000, peer > 0 ? best / peer : 0.0);
}

void BM_PdfRawRgbPage(benchmark::State& state) {
    static std::vector<uint8_t> px = make_page(0);
    // The peer: TurboJPEG's encoder, then the same document wrapping.
    double peer = -1;
    for (int i = 0; i < 3; ++i) {
        double t = seconds([&] { write_coded({turbo_jpeg(px)}); });
        peer = peer < 0 || t < peer ? t : peer;
    }
    double best = -1;
    size_t bytes = 0;
    for (auto _ : state) {
        double t = seconds([&] { bytes = write_raw(px); });
        best = best < 0 || t < best ? t : best;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["ratio"] = best / peer;
    std::printf("raw RGB page as JPEG: ours %.1f ms, TurboJPEG %.1f ms, ratio %.2f\n", best * 1000,
                peer * 1000, best / peer);
}

BENCHMARK(BM_PdfTenCodedJpegs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PdfRawRgbPage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
