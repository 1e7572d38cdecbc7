// Linearised PDF output of twenty letter pages at 300 dpi (2550 x 3300, JPEG
// quality 75, each with its thumbnail), like against like: pages already
// coded, in memory, through our linearising manager (its first pass's
// temporary file on a tmpfs) beside pikepdf's linearised save of the plain
// writer's file of the same pages, opened from and saved to memory and
// timed inside Python. Prints the time ratio ours / pikepdf (goal: 1.0 or
// less).
#include <benchmark/benchmark.h>

#include "paired_timing.h"
#include "peer_tool.h"
#include "python_peer.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <turbojpeg.h>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/write_code.h"
#include "imaging/pdf/write_pdf.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/scoped_env.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kPages = 20;

struct CodedPage {
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> thumbnail;
    RstHeader thumbnail_header;
};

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

// The page writer's own thumbnail of the page, coded once.
CodedPage code_page(int seed) {
    CodedPage p;
    const std::vector<uint8_t> px = kv::test::make_letter_page(kWidth, kHeight, 3, seed);
    p.jpeg = turbo_jpeg(px);
    RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_rgb());
    RstRoot* thumb = RstWritePDF::make_thumbnail(
        RstReadRawFromByteArray::create(px.data(), h, kWidth * 3, false, false), 0);
    p.thumbnail_header = RstHeader(*thumb);
    MemoryOutputStorage out;
    RstWrite* w = RstWriteCode::create(thumb, &out, false);
    while (w->write() != 0) {
    }
    w->end();
    InputStorage* in = out.create_input_storage();
    p.thumbnail.resize(size_t(in->size()));
    in->read(p.thumbnail.data(), int(p.thumbnail.size()));
    delete in;
    return p;
}

// One document of the pages, driven as the page writer drives the manager;
// its size.
size_t write_document(const std::vector<CodedPage>& pages, bool linearise,
                      std::vector<uint8_t>* bytes = nullptr) {
    MemoryOutputStorage storage(1 << 22);
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, linearise);
    RstWritePDFOption option(4, 300, true, 75, 3, 0);
    const RstHeader h(kWidth, kHeight, 8, 3, rst_color_type_ycbcr(), RST_ENCODE_JPEG);
    for (const CodedPage& p : pages) {
        ByteArrayInputStorage thumb_in(p.thumbnail.data(), int(p.thumbnail.size()));
        RstRoot* thumb =
            RstReadCode::create(&thumb_in, p.thumbnail_header, int(p.thumbnail.size()), false);
        m->apply_page_option(option);
        m->write_page_object(h, thumb, 300, 0);
        m->write_thumbnail(thumb);
        m->write_image_page_contents(h);
        m->start_image(h);
        ByteArrayInputStorage in(p.jpeg.data(), int(p.jpeg.size()));
        // The image bytes go where the manager writes (the first pass's file).
        RstWrite* w = RstWriteCode::create(RstReadCode::create(&in, h, int(p.jpeg.size()), false),
                                           m->storage(), false);
        while (w->write() != 0) {
        }
        w->end();
        m->end_page();
    }
    if (!m->close()) {
        std::abort();
    }
    RstWriteMultiPageManager::release(m);
    if (bytes) {
        InputStorage* in = storage.create_input_storage();
        bytes->resize(size_t(in->size()));
        in->read(bytes->data(), int(bytes->size()));
        delete in;
    }
    return size_t(storage.size());
}

size_t g_bytes = 0;

void BM_PdfLinearisedTwentyPages(benchmark::State& state) {
    static std::vector<CodedPage> pages;
    if (pages.empty()) {
        for (int i = 0; i < kPages; ++i) {
            pages.push_back(code_page(i));
        }
    }
    // The first pass's file on a tmpfs, as pikepdf works in memory.
    kv::test::ScopedEnv env;
    struct stat st {};
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) {
        env.set("TMPDIR", "/dev/shm");
    }
    std::vector<uint8_t> plain;
    write_document(pages, false, &plain);
    const std::string dir = kv::bench::temp_dir("pdflinbench");
    const std::string file = dir + "/plain.pdf";
    kv::test::write_bytes(file, plain);
    kv::bench::PythonPeer pikepdf("import io, pikepdf\n"
                                  "data = open(args[0], 'rb').read()\n"
                                  "def linearise():\n"
                                  "    out = io.BytesIO()\n"
                                  "    with pikepdf.open(io.BytesIO(data)) as pdf:\n"
                                  "        pdf.save(out, linearize=True)\n"
                                  "ops['linearise'] = linearise\n",
                                  {file});
    if (!pikepdf.has("linearise")) {
        state.SkipWithError("python3 with pikepdf is missing");
        return;
    }
    kv::bench::run_rounds(state, "twenty JPEG pages linearised", kv::bench::timed([&] {
                              return (g_bytes = write_document(pages, true)) > 0;
                          }),
                          {{"pikepdf", pikepdf.side("linearise")}});
    state.counters["bytes"] = double(g_bytes);
}

BENCHMARK(BM_PdfLinearisedTwentyPages)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
