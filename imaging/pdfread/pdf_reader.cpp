#include "imaging/pdfread/pdf_reader.h"

#include <time.h>

#include <cstring>

#include "imaging/core/status.h"
#include "imaging/pdfread/pdf_content.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_file_window.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_page_tree.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_stream.h"
#include "imaging/pdfread/pdf_xref.h"

namespace {

// The document read last, kept between page opens of the same file: its
// cross-reference, object streams, page tree and information texts stay in
// the pool's base arena, so that a page open costs that page's objects
// only. A document whose file was changed in the clock tick it was read in
// is not kept: a second change in that tick would leave the file's times as
// they were.
struct KeptDocument {
    bool valid = false;
    PdfFileIdentity identity;
    pdf_document_info info;
};
KeptDocument g_kept;

// The clock the kernel stamps files with.
int64_t file_clock_ns() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void forget_document() {
    g_kept = KeptDocument{};
    pdf_forget_structure();
    pdf_forget_pages();
}

// Ends the parser and the pool's use, a kept document with them.
void end_parser() {
    forget_document();
    if (pdf_stacks_ready()) {
        pdf_stacks_end();
    }
    pdf_pool().close();
}

// Each entry point is the recovery point of every failure inside it: the
// arenas and the operand stack go, the document with them, and the code is
// returned.
template <class F> int guarded(F&& work) {
    try {
        work();
        return 0;
    } catch (const PdfFailure& f) {
        pdf_set_text_tolerance(false);
        pdf_clear_operands();
        pdf_clear_resources();
        pdf_release_arenas();
        forget_document();
        return f.code;
    }
}

const uint8_t* copy_text(PdfObject* info, const char* key, int32_t& length) {
    PdfObject* v = pdf_dict_get(info, key);
    if (!v) {
        return nullptr;
    }
    if (v->kind != PDF_STRING) {
        pdf_fail(PDF_E_KIND);
    }
    auto* bytes = static_cast<uint8_t*>(pdf_alloc(size_t(v->length) + 2));
    std::memcpy(bytes, v->bytes, size_t(v->length));
    bytes[v->length] = 0;
    bytes[v->length + 1] = 0;
    length = v->length;
    return bytes;
}

} // namespace

int pdf_reader_open(InputStorage* storage) {
    const int opened = pdf_file_open(storage);
    if (g_kept.valid && opened == 0 && !g_kept.identity.same_as(pdf_file_identity())) {
        end_parser();
    }
    if (!pdf_pool().create()) {
        return PDF_E_MEMORY;
    }
    if (opened != 0) {
        return opened;
    }
    if (!pdf_stacks_start()) {
        return PDF_E_MEMORY;
    }
    return 0;
}

int pdf_reader_read_document(pdf_document_info* info) {
    if (!pdf_stacks_ready() || !pdf_file_is_open()) {
        return PDF_E_FILE;
    }
    if (g_kept.valid) {
        *info = g_kept.info;
        return 0;
    }
    const int64_t started = file_clock_ns();
    const int code = guarded([&] {
        *info = pdf_document_info{};
        const int version = pdf_read_structure();
        info->page_count = pdf_read_page_tree();
        info->version = version;
        PdfObject* raw = pdf_trailer().info;
        if (!raw) {
            return;
        }
        PdfObject* d = pdf_deref(raw);
        if (!d || d->kind != PDF_DICTIONARY) {
            pdf_fail(PDF_E_KIND);
        }
        info->title = copy_text(d, "Title", info->lengths[0]);
        info->author = copy_text(d, "Author", info->lengths[1]);
        info->subject = copy_text(d, "Subject", info->lengths[2]);
        info->keywords = copy_text(d, "Keywords", info->lengths[3]);
        info->producer = copy_text(d, "Producer", info->lengths[4]);
        info->creator = copy_text(d, "Creator", info->lengths[5]);
        info->creation_date = copy_text(d, "CreationDate", info->lengths[6]);
        info->mod_date = copy_text(d, "ModDate", info->lengths[7]);
    });
    const PdfFileIdentity& file = pdf_file_identity();
    if (code == 0 && file.known && file.modified_ns < started && file.changed_ns < started) {
        g_kept.valid = true;
        g_kept.identity = file;
        g_kept.info = *info;
    }
    return code;
}

int pdf_reader_load_page(int page, PdfImtNode** head) {
    if (!pdf_stacks_ready() || !pdf_document_context()) {
        return PDF_E_FILE;
    }
    return guarded([&] {
        pdf_push_arena();
        PdfPage* p = pdf_find_page(page);
        if (!p) {
            pdf_fail(PDF_E_MISSING);
        }
        pdf_page_set_up(p);
        if (!p->resources) {
            pdf_fail(PDF_E_MISSING);
        }
        pdf_push_resources(p->resources);
        pdf_thumbnail_node(p->thumb);
        pdf_interpret_contents(p->contents);
        pdf_pop_resources();
        pdf_imt_end_node();
        pdf_pop_arena();
        *head = pdf_imt_head();
    });
}

int pdf_reader_close() {
    pdf_set_text_tolerance(false);
    pdf_clear_resources();
    pdf_imt_free();
    if (g_kept.valid) {
        // The page's arenas go; the document stays for the next open.
        pdf_clear_operands();
        pdf_release_arenas_above(1);
    } else {
        end_parser();
    }
    return pdf_file_close() == 0 ? 0 : PDF_E_FILE;
}

RstHandle& pdf_reader_mutex() {
    static RstHandle* handle = [] {
        auto* h = new RstHandle();
        h->create_mutex();
        return h;
    }();
    return *handle;
}
