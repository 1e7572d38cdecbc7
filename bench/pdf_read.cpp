// The PDF reader beside libqpdf in the same process, on a 100-page img2pdf
// file, classic and with object streams: one page's node list (open, read
// the document, interpret page 50, close) against qpdf's processFile, its
// page list and page 50's image dictionaries (goal: 1.0 or less); every
// page's node list, the reader reopened per page as the header reader does,
// against qpdf's processFile and every page's image dictionaries (goal: 3.0
// or less). The same two as callers run them: page 50's MRC canvas (goal:
// 1.0 or less) and the private header of page 0 with its chain of every page
// (goal: 3.0 or less). And the Flate filter beside zlib's inflate on the
// same 16 MB (goal: 1.1 or less).
#include <benchmark/benchmark.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <zlib.h>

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
    const std::string* path = state.range(0) == 0 ? &f.classic : &f.objstm;
    const std::string kind = state.range(0) == 0 ? "classic" : "object streams";
    kv::bench::run_paired(
        state, "one page's objects, " + kind + " (goal <= 1.0)", "qpdf",
        [&] { return ours_page(*path, 50) == 100; }, [&] { return qpdf_pages(*path, 50); });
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
    const std::string* path = state.range(0) == 0 ? &f.classic : &f.objstm;
    const std::string kind = state.range(0) == 0 ? "classic" : "object streams";
    kv::bench::run_paired(
        state, "one page's canvas, " + kind + " (goal <= 1.0)", "qpdf",
        [&] { return ours_canvas(*path, 50); }, [&] { return qpdf_pages(*path, 50); });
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
