/*
 * Makes one page of a signed PDF document from a mixed-raster canvas. create() checks its
 * arguments and builds the node; initiate() starts the page, has the canvas written as an IMS
 * stream into memory or a temporary file, and adds a reader over that stream as the node's input.
 * write() then lets the manager consume this input step by step, with state_ telling how far the
 * page has come. header_ is filled while the stream is prepared, so initiate() must have succeeded
 * before header() or write() is of use.
 */
#include "imaging/pdf/write_pdf_mrc_fmt.h"

#include <unistd.h>

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"
#include "imaging/formats/mrc_canvas_modifier_for_vmz.h"
#include "imaging/formats/write_ims.h"

namespace {

const char* const kCreate = "RstWritePDFMRCFmt::create()";
const char* const kVerify = "RstWritePDFMRCFmt::verify_condition()";
const char* const kStorage = "RstWritePDFMRCFmt::create_ims_storage()";

} // namespace

bool RstWritePDFMRCFmt::verify_condition(const RstWritePDFKuqOption& option) {
    if (option.rotation % 90 != 0 || option.resolution <= 0) {
        rst_report(RST_E_INVALID, kVerify);
        return false;
    }
    return true;
}

RstWrite* RstWritePDFMRCFmt::create(RstMRCCanvas* canvas, RstWritePDFManager* manager,
                                    const RstWritePDFKuqOption* option) {
    // Held from the first line on, so that each early return frees the canvas; released only once
    // the node holds it.
    std::unique_ptr<RstMRCCanvas> owned(canvas);
    auto* fmt = dynamic_cast<RstWritePDFFmtManager*>(manager);
    if (!canvas || !fmt || !option) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    if (!verify_condition(*option)) {
        return nullptr;
    }
    auto* node = new (std::nothrow) RstWritePDFMRCFmt(owned.get(), fmt, *option);
    if (!node) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    owned.release();
    RstNodePtr holder(node);
    return rst_create_end<RstWritePDFMRCFmt>(holder);
}

RstWritePDFMRCFmt::RstWritePDFMRCFmt(RstMRCCanvas* canvas, RstWritePDFFmtManager* manager,
                                     const RstWritePDFKuqOption& option)
    : canvas_(canvas), option_(option), manager_(manager) {}

RstWritePDFMRCFmt::~RstWritePDFMRCFmt() {
    // The stream's reader (and its storage) ended with the node's inputs.
    ims_input_.reset();
    if (ims_) {
        ims_->close();
        ims_.reset();
    }
    // The path is set before the file is opened, so the removal is also tried when opening failed.
    // It is empty for a stream in memory.
    if (!ims_path_.empty()) {
        ::unlink(ims_path_.c_str());
    }
}

void RstWritePDFMRCFmt::header(RstHeader& header) const {
    header = header_;
}

bool RstWritePDFMRCFmt::create_ims_storage() {
    if (manager_->info().signature.words[7] != 0) {
        ims_path_ =
            manager_->folder().file("tmprstpdfims" + std::to_string(manager_->task_number()));
        try {
            ims_.reset(new (std::nothrow) FileOutputStorage(ims_path_));
        } catch (const FileBase::file_open_error&) {
            // A file that cannot be opened leaves ims_ null and so ends in the same report as a
            // failed allocation.
            ims_.reset();
        }
    } else {
        ims_.reset(new (std::nothrow) MemoryOutputStorage(8192));
    }
    if (!ims_ || ims_->fail()) {
        rst_report(RST_E_NOMEM, kStorage);
        return false;
    }
    return true;
}

bool RstWritePDFMRCFmt::initiate() {
    if (state_ != 0 || !manager_->start_page(option_, true)) {
        // 3 is set ahead of the work, so every failure below leaves the node in it; only the last
        // step of a successful start changes it to 2. A second call fails here, since state_ is no
        // longer 0.
        state_ = 3;
        return false;
    }
    state_ = 3;
    if (!create_ims_storage()) {
        return false;
    }
    RstMRCCanvasModifierForVMZ modifier(75);
    if (!modifier.modify(canvas_.get(), header_)) {
        rst_report(RST_E_HEADER, kCreate);
        return false;
    }
    const int32_t res = option_.resolution;
    // canvas_ is empty from here on; the canvas cannot be written a second time.
    RstNodePtr writer(RstWriteIMS::create(canvas_.release(), ims_.get(), nullptr, res, res));
    auto* ims = writer.as<RstWriteIMS>();
    if (!ims) {
        return false;
    }
    int64_t length = 0;
    for (int n; (n = ims->write()) > 0;) {
        length += n;
    }
    // The loop ends alike at the end and on an error, so the status decides. The length must fit
    // an int because the reader takes it as one.
    if (ims->status() <= 0 || length <= 0 || length > INT32_MAX) {
        return false;
    }
    writer.reset();
    ims_input_.reset(ims_->create_input_storage());
    if (!ims_input_ || ims_input_->fail() || !ims_input_->to_begin()) {
        rst_report(RST_E_IO, kCreate);
        return false;
    }
    RstRoot* reader = rst_create_object_reader_code2(ims_input_.get(), header_, int(length), false);
    if (!reader) {
        return false;
    }
    // The reader owns the input storage from here on.
    ims_input_.release();
    add_input(reader);
    state_ = 2;
    return true;
}

int RstWritePDFMRCFmt::write() {
    return manager_->write_page_step(state_, &RstWritePDFFmtManager::put_ims, inputs().front());
}
