// Fuzz target of the PDF reader as its callers run it: the input as a file,
// the document read, then up to three pages loaded, each with its own open
// as the callers do. Every object node must lie within the file. Then page
// 1 as the format's callers take it, from the file and from memory: its
// private header with the chain of every page after it, and its canvas,
// every raster of every object read to its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/pdf_reader.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"
#include "tests/support/raster_rig.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string& scratch_file() {
    static kv::test::TempDir dir("kvfuzzpdf");
    static const std::string path = dir.file("in.pdf");
    return path;
}

void check_nodes(PdfImtNode* head, size_t file_size) {
    int objects = 0;
    for (PdfImtNode* n = head; n; n = n->next) {
        if (n == head) {
            if (n->words[0] != kImtMagic || n->word_count != kImtHeaderWords) {
                std::abort();
            }
        } else if (n->word_count == kImtObjectWords) {
            ++objects;
            // The data of an image lies in the file: the stream's window
            // never reaches past its end.
            if (uint64_t(n->words[IMT_DATA_OFFSET]) > file_size) {
                std::abort();
            }
        } else if (n->words[0] != kImtEnd || n->words[1] != uint32_t(objects + 1) || n->next) {
            std::abort();
        }
    }
}

int read_once(const std::string& path, int page, size_t size) {
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    int pages = 0;
    FileInputStorage file;
    file.open(path);
    if (pdf_reader_open(&file) == 0) {
        pdf_document_info info;
        if (pdf_reader_read_document(&info) == 0) {
            pages = info.page_count;
            if (page > 0) {
                PdfImtNode* head = nullptr;
                if (pdf_reader_load_page(page, &head) == 0) {
                    check_nodes(head, size);
                }
            }
        }
    }
    pdf_reader_close();
    return pages;
}

// Reads a raster of the canvas to its end and ends it.
void drain(RstRoot* raster) {
    RstNodePtr held(raster);
    if (held) {
        kv::test::drain_lines(held.get());
    }
}

void read_canvas(InputStorage& storage) {
    try {
        RstPrivateHeader::release(RstReadPDF::private_header(&storage, 0));
    } catch (const RstStatus&) {
    }
    try {
        std::unique_ptr<RstMRCCanvas> canvas(RstReadPDFToMRCCanvas::create(&storage, 1));
        for (RstMRCCanvas::MRCObject* o : canvas ? canvas->objects : decltype(canvas->objects){}) {
            if (auto* u = dynamic_cast<RstMRCCanvas::UnmaskedImage*>(o)) {
                drain(u->image());
            } else if (auto* m = dynamic_cast<RstMRCCanvas::MaskedImage*>(o)) {
                drain(m->image());
                drain(m->mask());
            } else if (auto* c = dynamic_cast<RstMRCCanvas::MaskedColor*>(o)) {
                drain(c->mask());
            }
        }
    } catch (const RstStatus&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch_file();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    if (size > 0) {
        std::fwrite(data, 1, size, f);
    }
    std::fclose(f);
    const int pages = read_once(path, 0, size);
    for (int page = 1; page <= pages && page <= 3; ++page) {
        read_once(path, page, size);
    }
    if (pages > 0) {
        BufferedFileInputStorage file;
        if (file.open(path)) {
            read_canvas(file);
        }
        // The same bytes held in memory are read through the storage.
        ByteArrayInputStorage memory(data, int(size));
        read_canvas(memory);
    }
    return 0;
}
