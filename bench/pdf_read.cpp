// The PDF reader beside libqpdf in the same process, on a 100-page img2pdf
// file, classic and with object streams: one page's node list (open, read
// the document, interpret page 50, close; a first open of the file, two
// copies read in turn) against qpdf's processFile, its page list and page
// 50's image dictionaries (goal: 1.0 or less); every page's node list, the
// reader reopened per page as the header reader does, against qpdf's
// processFile and every page's image dictionaries (goal: 3.0 or less). The
// same two as callers run them: page 50's MRC canvas (a first open too;
// goal: 1.0 or less) and the private header of page 0 with its chain of
// every page (goal: 3.0 or less). Every page's canvas of img2pdf documents
// of 10, 200 and 1,000 pages, one storage over the file as the callers hold
// one, against qpdf opening the file and walking every page's images (goal:
// 1.0 or less at every size, and the time of one page the same at every
// size). And the Flate filter beside zlib's inflate on the same 16 MB
// (goal: 1.1 or less).
#include <benchmark/benchmark.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <zlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_parser.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_reader.h"
#include "imaging/pdfread/pdf_stream.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"
#include "paired_timing.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

struct Files {
    kv::test::TempDir dir{"kvbenchpdfread"};
    std::string classic;
    std::string objstm;
    // Copies of both: one page read from each in turn is a first open of
    // its file every time (the reader keeps the last document it read).
    std::string classic_copy;
    std::string objstm_copy;
    std::string flate;
    std::string compressed;
    size_t plain_size = 0;
    bool ok = false;

    Files() {
        const char* make = R"(
import sys
from PIL import Image, ImageDraw
im = Image.new('RGB', (850, 1100), (240, 240, 230))
ImageDraw.Draw(im).rectangle((50, 50, 600, 400), fill=(20, 60, 200))
im.save(sys.argv[1] + '/page.jpg', dpi=(100, 100), quality=80)
)";
        if (!kv::test::run_tool({"/usr/bin/python3", "-c", make, dir.path()}).ok()) {
            return;
        }
        std::vector<std::string> argv = {"/usr/bin/python3", "-m", "img2pdf", "-o",
                                         dir.file("classic.pdf")};
        for (int i = 0; i < 100; ++i) {
            argv.push_back(dir.file("page.jpg"));
        }
        classic = dir.file("classic.pdf");
        objstm = dir.file("objstm.pdf");
        if (!kv::test::run_tool(argv).ok() ||
            !kv::test::run_tool({"qpdf", "--object-streams=generate", classic, objstm}).ok()) {
            return;
        }
        classic_copy = dir.file("classic-copy.pdf");
        objstm_copy = dir.file("objstm-copy.pdf");
        if (!kv::test::run_tool({"cp", classic, classic_copy}).ok() ||
            !kv::test::run_tool({"cp", objstm, objstm_copy}).ok()) {
            return;
        }
        std::string plain(16u << 20, '\0');
        uint32_t x = 1;
        for (size_t i = 0; i < plain.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            plain[i] = char((i % 64) < 40 ? 'a' + (i % 13) : (x >> 24));
        }
        plain_size = plain.size();
        uLongf size = compressBound(uLong(plain.size()));
        compressed.resize(size);
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                  reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()), 6);
        compressed.resize(size);
        flate = dir.file("flate.bin");
        kv::test::write_text(flate, "<< /Filter /FlateDecode /Length " +
                                        std::to_string(compressed.size()) + " >>\nstream\n" +
                                        compressed + "\nendstream\n");
        ok = true;
    }
};

Files& files() {
    static Files f;
    return f;
}

// One open of the reader: the document, and page `page` when it is above 0;
// the page count, or -1 on a failure.
int ours_page(const std::string& path, int page) {
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    int pages = -1;
    FileInputStorage file;
    file.open(path);
    if (pdf_reader_open(&file) == 0) {
        pdf_document_info info;
        if (pdf_reader_read_document(&info) == 0) {
            PdfImtNode* head = nullptr;
            pages = page == 0 || pdf_reader_load_page(page, &head) == 0 ? info.page_count : -1;
        }
    }
    pdf_reader_close();
    return pages;
}

bool ours_all_pages(const std::string& path) {
    const int n = ours_page(path, 0);
    for (int p = 1; p <= n; ++p) {
        if (ours_page(path, p) != n) {
            return false;
        }
    }
    return n == 100;
}

size_t image_dictionaries(QPDFObjectHandle page) {
    size_t n = 0;
    QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
    for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle x = xobjects.getKey(key);
        if (x.isStream() && x.getDict().getKey("/Subtype").isName()) {
            ++n;
        }
    }
    return n;
}

bool qpdf_pages(const std::string& path, int page) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    if (pages.size() != 100) {
        return false;
    }
    if (page > 0) {
        return image_dictionaries(pages[size_t(page - 1)]) == 1;
    }
    size_t n = 0;
    for (QPDFObjectHandle& p : pages) {
        n += image_dictionaries(p);
    }
    return n == 100;
}

void PdfReadOnePage(benchmark::State& state) {
    Files& f = files();
    if (!f.ok) {
        state.SkipWithError("the img2pdf, qpdf or Pillow input could not be made");
        return;
    }
    const std::string* paths[2] = {state.range(0) == 0 ? &f.classic : &f.objstm,
                                   state.range(0) == 0 ? &f.classic_copy : &f.objstm_copy};
    const std::string kind = state.range(0) == 0 ? "classic" : "object streams";
    int ours_turn = 0, qpdf_turn = 0;
    kv::bench::run_paired(
        state, "one page's objects, first open, " + kind + " (goal <= 1.0)", "qpdf",
        [&] { return ours_page(*paths[ours_turn++ % 2], 50) == 100; },
        [&] { return qpdf_pages(*paths[qpdf_turn++ % 2], 50); });
}
BENCHMARK(PdfReadOnePage)->Arg(0)->Arg(1)->Iterations(21)->Unit(benchmark::kMillisecond);

void PdfReadAllPages(benchmark::State& state) {
    Files& f = files();
    if (!f.ok) {
        state.SkipWithError("the img2pdf, qpdf or Pillow input could not be made");
        return;
    }
    const std::string* path = state.range(0) == 0 ? &f.classic : &f.objstm;
    const std::string kind = state.range(0) == 0 ? "classic" : "object streams";
    kv::bench::run_paired(
        state, "every page's objects, " + kind + " (goal <= 3.0)", "qpdf",
        [&] { return ours_all_pages(*path); }, [&] { return qpdf_pages(*path, 0); });
}
BENCHMARK(PdfReadAllPages)->Arg(0)->Arg(1)->Iterations(7)->Unit(benchmark::kMillisecond);

bool ours_canvas(const std::string& path, int page) {
    BufferedFileInputStorage storage;
    if (!storage.open(path)) {
        return false;
    }
    RstMRCCanvas* canvas = RstReadPDFToMRCCanvas::create(&storage, page);
    const bool ok = canvas && canvas->objects.size() == 1;
    delete canvas;
    return ok;
}

bool ours_headers(const std::string& path) {
    BufferedFileInputStorage storage;
    if (!storage.open(path)) {
        return false;
    }
    RstPrivateHeader* any = RstReadPDF::private_header(&storage, 0);
    int pages = 0;
    for (auto* h = dynamic_cast<RstReadPDFHeader*>(any); h; h = h->next()) {
        pages += h->status() == 1;
    }
    RstPrivateHeader::release(any);
    return pages == 100;
}

void PdfReadPageCanvas(benchmark::State& state) {
    Files& f = files();
    if (!f.ok) {
        state.SkipWithError("the img2pdf, qpdf or Pillow input could not be made");
        return;
    }
    const std::string* paths[2] = {state.range(0) == 0 ? &f.classic : &f.objstm,
                                   state.range(0) == 0 ? &f.classic_copy : &f.objstm_copy};
    const std::string kind = state.range(0) == 0 ? "classic" : "object streams";
    int ours_turn = 0, qpdf_turn = 0;
    kv::bench::run_paired(
        state, "one page's canvas, first open, " + kind + " (goal <= 1.0)", "qpdf",
        [&] { return ours_canvas(*paths[ours_turn++ % 2], 50); },
        [&] { return qpdf_pages(*paths[qpdf_turn++ % 2], 50); });
}
BENCHMARK(PdfReadPageCanvas)->Arg(0)->Arg(1)->Iterations(21)->Unit(benchmark::kMillisecond);

void PdfReadAllHeaders(benchmark::State& state) {
    Files& f = files();
    if (!f.ok) {
        state.SkipWithError("the img2pdf, qpdf or Pillow input could not be made");
        return;
    }
    const std::string* path = state.range(0) == 0 ? &f.classic : &f.objstm;
    const std::string kind = state.range(0) == 0 ? "classic" : "object streams";
    kv::bench::run_paired(
        state, "every page's header (page 0), " + kind + " (goal <= 3.0)", "qpdf",
        [&] { return ours_headers(*path); }, [&] { return qpdf_pages(*path, 0); });
}
BENCHMARK(PdfReadAllHeaders)->Arg(0)->Arg(1)->Iterations(7)->Unit(benchmark::kMillisecond);

bool ours_flate(const std::string& path, size_t expected) {
    static std::vector<uint8_t> out(1 << 16);
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    size_t total = 0;
    FileInputStorage file;
    file.open(path);
    if (pdf_reader_open(&file) == 0) {
        try {
            pdf_push_arena();
            PdfStream* s = pdf_stream_create(0, -1);
            PdfObject* o = pdf_read_object(s);
            int got;
            while ((got = pdf_stream_read_block(o->stream, out.data(), int(out.size()))) > 0) {
                total += size_t(got);
            }
            pdf_stream_close(o->stream);
        } catch (const PdfFailure&) {
            total = 0;
        }
    }
    pdf_reader_close();
    return total == expected;
}

bool zlib_inflate(const std::string& compressed, size_t expected) {
    static std::vector<uint8_t> out(1 << 16);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    size_t total = 0;
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    return r == Z_STREAM_END && total == expected;
}

// An img2pdf document of `pages` pages of one small JPEG, made once per
// size.
const std::string& pages_file(int pages) {
    static std::map<int, std::string> made;
    auto it = made.find(pages);
    if (it != made.end()) {
        return it->second;
    }
    Files& f = files();
    const std::string jpeg = f.dir.file("small.jpg");
    const char* make = R"(
import sys
from PIL import Image, ImageDraw
im = Image.new('RGB', (170, 220), (240, 240, 230))
ImageDraw.Draw(im).rectangle((10, 10, 120, 80), fill=(20, 60, 200))
im.save(sys.argv[1], dpi=(20, 20), quality=80)
)";
    std::string path;
    if (kv::test::run_tool({"/usr/bin/python3", "-c", make, jpeg}).ok()) {
        const std::string out = f.dir.file("pages" + std::to_string(pages) + ".pdf");
        std::vector<std::string> argv = {"/usr/bin/python3", "-m", "img2pdf", "-o", out};
        argv.insert(argv.end(), size_t(pages), jpeg);
        if (kv::test::run_tool(argv).ok()) {
            path = out;
        }
    }
    return made[pages] = path;
}

// Every page as a caller reads a document: one storage over the file, each
// page's canvas made from it in turn.
bool ours_every_canvas(const std::string& path, int pages) {
    BufferedFileInputStorage storage;
    if (!storage.open(path)) {
        return false;
    }
    for (int page = 1; page <= pages; ++page) {
        std::unique_ptr<RstMRCCanvas> canvas(RstReadPDFToMRCCanvas::create(&storage, page));
        if (!canvas || canvas->objects.size() != 1) {
            return false;
        }
    }
    return true;
}

// qpdf opening the file and walking every page's images.
bool qpdf_every_page(const std::string& path, int pages) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    size_t n = 0;
    for (const QPDFObjectHandle& p : pdf.getAllPages()) {
        n += image_dictionaries(p);
    }
    return n == size_t(pages);
}

void PdfReadEveryCanvas(benchmark::State& state) {
    const int pages = int(state.range(0));
    const std::string& path = pages_file(pages);
    if (path.empty()) {
        state.SkipWithError("the img2pdf or Pillow input could not be made");
        return;
    }
    kv::bench::run_rounds(
        state, "every page's canvas, " + std::to_string(pages) + " pages (goal <= 1.0)",
        kv::bench::cpu_timed([&] { return ours_every_canvas(path, pages); }),
        {{"qpdf", kv::bench::cpu_timed([&] { return qpdf_every_page(path, pages); })}});
    // The time of one page, which must not grow with the document.
    const double per_page = state.counters["ours_ms"] / pages;
    state.counters["ours_ms_per_page"] = per_page;
    std::printf("every page's canvas, %d pages: ours %.4f ms a page\n", pages, per_page);
    std::fflush(stdout);
}
BENCHMARK(PdfReadEveryCanvas)->Arg(10)->Iterations(41)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfReadEveryCanvas)->Arg(200)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfReadEveryCanvas)->Arg(1000)->Iterations(7)->Unit(benchmark::kMillisecond);

void PdfReadFlate(benchmark::State& state) {
    Files& f = files();
    if (!f.ok) {
        state.SkipWithError("the input could not be made");
        return;
    }
    kv::bench::run_paired(
        state, "Flate filter on 16 MB (goal <= 1.1)", "inflate",
        [&] { return ours_flate(f.flate, f.plain_size); },
        [&] { return zlib_inflate(f.compressed, f.plain_size); });
}
BENCHMARK(PdfReadFlate)->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
