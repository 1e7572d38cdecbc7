/*
 * Turns one page into an IMT record stream and that stream into a canvas. initiate() does the
 * whole PDF part under the module's mutex: open, read the document, load the page's nodes, rewrite
 * them, serialize them into stream_ and close the module. make() later needs only imt_storage_ and
 * the PDF storage, so no reader stays open between the two calls.
 */
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/pdf_imt_rewrite.h"
#include "imaging/pdfread/pdf_reader.h"

namespace {

constexpr const char* kInitiate = "RstReadPDFToMRCCanvasImpl::initiate()";
constexpr int kPageBeyondCount = -206;

// The reader's failure codes as statuses of the library.
int status_of(int code) {
    // For codes of the reader alone; pdf_imt_rewrite already answers with a status of the library
    // and must not pass through here.
    switch (code) {
    case 0:
        return RST_OK;
    case 1:
        return RST_E_BROKEN;
    case 20:
        return RST_E_OPTION;
    default:
        return RST_FAIL;
    }
}

} // namespace

RstReadPDFToMRCCanvasImpl* RstReadPDFToMRCCanvasImpl::create(InputStorage* storage, int page) {
    if (!storage || page <= 0) {
        rst_report(RST_E_INVALID, "RstReadPDFToMRCCanvasImpl::create()");
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow) RstReadPDFToMRCCanvasImpl(storage, uint32_t(page)));
    return rst_create_end<RstReadPDFToMRCCanvasImpl>(holder);
}

RstReadPDFToMRCCanvasImpl::~RstReadPDFToMRCCanvasImpl() {
    close_reader();
}

void RstReadPDFToMRCCanvasImpl::close_reader() {
    if (reader_open_) {
        RstHandle& mutex = pdf_reader_mutex();
        mutex.lock();
        RstMutexLock unlock(mutex);
        pdf_reader_close();
        reader_open_ = false;
    }
}

bool RstReadPDFToMRCCanvasImpl::fail(int status) {
    // The module is closed before the report: a throwing observer must not
    // leave it open for the next page.
    close_reader();
    return rst_report(status, kInitiate) > 0;
}

bool RstReadPDFToMRCCanvasImpl::initiate() {
    RstHandle& mutex = pdf_reader_mutex();
    mutex.lock();
    RstMutexLock unlock(mutex);

    // The open's failures leave the module half set up: close it whatever
    // the open answered.
    reader_open_ = true;
    int status = status_of(pdf_reader_open(pdf_));
    if (status != RST_OK) {
        return fail(status);
    }
    pdf_document_info info;
    status = status_of(pdf_reader_read_document(&info));
    if (status != RST_OK) {
        return fail(status);
    }
    if (page_ > uint32_t(info.page_count)) {
        return fail(kPageBeyondCount);
    }
    PdfImtNode* head = nullptr;
    // The nodes come from the open reader, so rewriting and serializing them both happen before
    // the close at the end.
    status = status_of(pdf_reader_load_page(int(page_), &head));
    if (status != RST_OK) {
        return fail(status);
    }
    PdfImtGeometry geometry;
    status = pdf_imt_rewrite(head, geometry);
    if (status != RST_OK) {
        // Closed by hand because this report carries another origin than the one fail() uses.
        close_reader();
        rst_report(status, "RstReadPDFToMRCCanvasImpl::mod_imt()");
        return false;
    }
    rotate_ = geometry.rotate;
    page_width_ = geometry.page_width;
    page_height_ = geometry.page_height;
    left_ = geometry.left;
    top_ = geometry.top;
    try {
        stream_ = pdf_imt_stream(head);
    } catch (const std::bad_alloc&) {
        return fail(RST_E_NOMEM);
    }
    // The storage is built on stream_'s buffer, which is why stream_ is a member and is not
    // changed afterwards.
    imt_storage_.reset(new (std::nothrow)
                           ByteArrayInputStorage(stream_.data(), int(stream_.size())));
    if (!imt_storage_) {
        return fail(RST_E_NOMEM);
    }
    close_reader();
    return true;
}

RstMRCCanvas* RstReadPDFToMRCCanvasImpl::make() {
    // The count rises on every call, failed ones included: a call before initiate() uses up the
    // one canvas this maker gives.
    if (made_++ != 0 || !imt_storage_) {
        rst_report(RST_FAIL, "RstReadPDFToMRCCanvasImpl::make()");
        return nullptr;
    }
    imt_storage_->to_begin();
    return RstReadIMTToMRCCanvas::create(imt_storage_.get(), pdf_, nullptr);
}

RstMRCCanvas* RstReadPDFToMRCCanvas::create(InputStorage* storage, int page) {
    if (!storage || page <= 0) {
        rst_report(RST_E_INVALID, "RstReadPDFToMRCCanvas::create()");
        return nullptr;
    }
    RstNodePtr maker(RstReadPDFToMRCCanvasImpl::create(storage, page));
    if (!maker) {
        return nullptr;
    }
    // The maker and its record stream end with this call, while the canvas goes on reading object
    // data from storage.
    return static_cast<RstReadPDFToMRCCanvasImpl*>(maker.get())->make();
}
