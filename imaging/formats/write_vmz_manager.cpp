/*
 * Writes a multi-page document by driving an engine that takes image data and gives back file
 * bytes for the storage. create starts the file; each page then runs through start_page,
 * put_image, put_thumbnail and end_page, and finish closes the document. start_page only fills
 * block_, from which both put methods take the page's values. committed_ is the end of the last
 * complete page and page_open_ tells whether another was begun, and from these finish chooses
 * between a normal end and closing behind the last good page.
 */
#include "imaging/formats/write_vmz_manager.h"

#include <algorithm>
#include <new>

#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

RstWriteVMZManager::RstWriteVMZManager(OutputStorage* storage, const RstVMZNames& names)
    : RstWriteMultiPageManager(storage), creator_(names.creator),
      temporary_directory_(names.temporary_directory), reverse_order_(names.reverse_order),
      use_temporary_directory_(names.use_temporary_directory) {}

RstWriteVMZManager* RstWriteVMZManager::create(OutputStorage* storage, const RstVMZNames& names) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstWriteVMZManager::create()");
        return nullptr;
    }
    std::unique_ptr<RstWriteVMZManager> manager;
    try {
        manager.reset(new RstWriteVMZManager(storage, names));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstWriteVMZManager::create()");
        return nullptr;
    }
    // A start that fails leaves nothing to end.
    if (!manager->start_file()) {
        manager->ended_ = true;
        return nullptr;
    }
    return manager.release();
}

RstWriteVMZManager::~RstWriteVMZManager() {
    // Deleted without release(): still ended, the failure left as the last
    // status.
    finish();
}

int RstWriteVMZManager::status_of(int32_t answer) {
    // Answers below the base are progress, such as output being ready or input being wanted, and
    // count as success.
    if (answer < VMZ_FAILURE_BASE) {
        return 1;
    }
    switch (answer) {
    case VMZ_E_STATE:
    case 0x10001004:
    case 0x10001008:
    case VMZ_E_RING:
        return RST_E_UNSUPPORTED;
    case VMZ_E_ARGUMENT:
        return RST_E_INVALID;
    case VMZ_E_OUTPUT:
        return RST_E_IO;
    case VMZ_E_STORE:
        return RST_E_DOCLIB;
    case VMZ_E_DATA:
        return RST_E_HEADER;
    case VMZ_E_TOO_LARGE:
        return RST_E_VMZ_SRC;
    case VMZ_E_MEMORY:
        return RST_E_NOMEM;
    default:
        return RST_FAIL;
    }
}

bool RstWriteVMZManager::check(int32_t answer, const char* text) {
    const int status = status_of(answer);
    if (status > 0) {
        return true;
    }
    // finish() sets silent_, so a failure met while ending is recorded as the last status without
    // a report; finish() also runs from the destructor.
    if (silent_) {
        rst_record_status(status);
    } else {
        rst_report(status, text);
    }
    return false;
}

bool RstWriteVMZManager::write_out(const uint8_t* data, int length) {
    return storage()->write(data, length) == length;
}

bool RstWriteVMZManager::start_file() {
    const char* text = "RstWriteVMZManager::start_file()";
    if (ended_) {
        rst_report(RST_E_UNSUPPORTED, text);
        return false;
    }
    // The document must begin at 0: end_at_committed_page compares the engine's output count
    // directly with the storage's position.
    if (storage()->seek_from_begin(0) != 0) {
        rst_report(RST_E_IO, text);
        return false;
    }
    try {
        engine_ = std::make_unique<FmtLibVmz>(0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, text);
        return false;
    }
    if (!check(engine_->TaskInit(kMaxPages, 10300), text)) {
        return false;
    }
    // Only the value 1 passes the directory on, and it has to be set before the file is started.
    if (use_temporary_directory_ == 1 && !check(engine_->SetTmpPath(temporary_directory_), text)) {
        return false;
    }
    const std::string producer = std::string("RST") + rst_library_version() + " - " + creator_;
    if (!check(engine_->FileInit(kDocumentKind, reverse_order_ != 0, producer, 0), text)) {
        return false;
    }
    // The header goes out at once, so that the document can be closed after
    // it even when its first page fails.
    if (!check(flush_output(), text)) {
        return false;
    }
    // With no page written yet, the end of the header is the point to fall back to.
    committed_ = engine_->output_count();
    return true;
}

// Writes pieces until the engine has none ready, then returns the answer that ended the run. That
// may be a failure, so callers pass it through check.
int32_t RstWriteVMZManager::flush_output() {
    for (;;) {
        const uint8_t* data;
        int length;
        const int32_t r = engine_->GetProcessData(&data, &length);
        if (r != VMZ_OUTPUT_READY) {
            return r;
        }
        if (!write_out(data, length)) {
            return VMZ_E_OUTPUT;
        }
    }
}

bool RstWriteVMZManager::end_file() {
    const char* text = "RstWriteVMZManager::end_file()";
    bool ok = check(engine_->FileEnd(), text) && check(flush_output(), text);
    // The check stands before ok so that the task is ended even when closing the file has failed.
    ok = check(engine_->TaskEnd(), text) && ok;
    return ok;
}

void RstWriteVMZManager::end_at_committed_page() {
    std::vector<uint8_t> closing;
    // Asked for before TaskEnd, while the task whose document they close is still running.
    const int32_t built = engine_->closing_bytes(closing);
    engine_->TaskEnd();
    if (!check(built, "RstWriteVMZManager::end_file()")) {
        record_failure(status_of(built));
        return;
    }
    // Only where the storage still stands at the end of the last complete
    // page can the document be closed there.
    if (storage()->fail() || storage()->tell() != committed_) {
        // The last recorded status is kept when it is a failure; a good or missing one gives
        // RST_E_IO, so that a failure is recorded in any case.
        const int last = rst_status_context() ? rst_status_context()->last_status() : RST_E_IO;
        record_failure(last < 1 ? last : RST_E_IO);
        // The closing bytes could not be placed, so they are handed to the sink when there is one.
        if (sink_) {
            sink_->swap(closing);
        }
        return;
    }
    if (!write_out(closing.data(), int(closing.size()))) {
        rst_record_status(RST_E_IO);
        record_failure(RST_E_IO);
    }
}

void RstWriteVMZManager::finish() {
    if (ended_) {
        return;
    }
    // Set first, so that a second call, for instance from the destructor, does nothing and the
    // page methods refuse from here on.
    ended_ = true;
    silent_ = true;
    if (!engine_) {
        return;
    }
    // Still set when a page was begun and end_page did not succeed, so its remains must not be
    // closed as a normal page.
    if (page_open_) {
        end_at_committed_page();
        return;
    }
    if (!end_file()) {
        const int last = rst_status_context() ? rst_status_context()->last_status() : RST_E_IO;
        record_failure(last < 1 ? last : RST_E_IO);
    }
}

bool RstWriteVMZManager::start_page(const RstWriteVMZSRCParam& p) {
    const char* text = "RstWriteVMZManager::start_page()";
    if (ended_) {
        rst_report(RST_E_UNSUPPORTED, text);
        return false;
    }
    if (!p.valid()) {
        rst_report(RST_E_INVALID, text);
        return false;
    }
    // Starts from a fresh block, so nothing of the previous page carries over. The engine is not
    // called here, and the page does not count as open until put_image.
    block_ = VmzDataBlock();
    block_.info.x_resolution = p.x_resolution;
    block_.info.y_resolution = p.y_resolution;
    block_.page.page_width = p.page_width;
    block_.page.page_height = p.page_height;
    block_.page.rotation = int(p.rotation);
    block_.page.left = int(p.left);
    block_.page.top = int(p.top);
    block_.page.right = int(p.right);
    block_.page.bottom = int(p.bottom);
    block_.page.x_scale = p.x_scale;
    block_.page.y_scale = p.y_scale;
    return true;
}

bool RstWriteVMZManager::end_page() {
    const char* text = "RstWriteVMZManager::end_page()";
    if (ended_) {
        rst_report(RST_E_UNSUPPORTED, text);
        return false;
    }
    // The page is committed only after all its bytes have reached the storage. A failure leaves
    // page_open_ set and committed_ at the previous page.
    if (!check(engine_->PageEnd(), text) || !check(flush_output(), text)) {
        return false;
    }
    page_open_ = false;
    committed_ = engine_->output_count();
    count_kept_page();
    return true;
}

int64_t RstWriteVMZManager::put_image(RstRead* coded) {
    const char* text = "RstWriteVMZManager::put_image()";
    if (ended_) {
        rst_report(RST_E_UNSUPPORTED, text);
        return 0;
    }
    RstHeader h(*coded);
    // A copy, so that the image's values do not show up in the block the thumbnail starts from.
    VmzDataBlock block = block_;
    block.info.size = 0;
    block.info.width = h.width;
    block.info.height = h.height;
    block.info.samples = h.samples;
    block.info.bits = h.bits;
    if (h.bits == 1) {
        block.info.colour = 0;
        // At 1 bit, each form other than MH is told as 4; deeper images are told as 7 without a
        // look at their form.
        block.info.compression = h.encoding_form == RST_ENCODE_MH ? 3 : 4;
    } else {
        block.info.colour = h.samples == 1 ? 1 : 2;
        block.info.compression = 7;
    }
    // Set before the engine is called, so that even a failed start makes finish() close behind the
    // last complete page.
    page_open_ = true;
    if (!check(engine_->DataInit(VMZ_DATA_IMAGE, block), text)) {
        return 0;
    }
    return process_data(coded);
}

int64_t RstWriteVMZManager::put_thumbnail(RstRead* thumbnail) {
    const char* text = "RstWriteVMZManager::put_thumbnail()";
    if (ended_) {
        rst_report(RST_E_UNSUPPORTED, text);
        return 0;
    }
    if (!thumbnail) {
        // A page without thumbnail is a success, and 0 would mean failure.
        return 1;
    }
    RstHeader h(*thumbnail);
    VmzDataBlock block = block_;
    // Rows are rounded up to whole bytes but not padded further: 101 pixels of 1 bit and 50 rows
    // give 13 * 50 = 650.
    block.info.size = ((int64_t(h.width) * h.samples * h.bits + 7) / 8) * h.height;
    block.info.width = h.width;
    block.info.height = h.height;
    block.info.samples = h.samples;
    block.info.bits = h.bits;
    block.info.colour = h.samples == 1 ? 1 : 2;
    block.info.compression = 0;
    // A float holds 12.5 exactly, so an exact comparison with VmzThumb::kResolution holds.
    block.info.x_resolution = block.info.y_resolution = 12.5f;
    if (!check(engine_->DataInit(VMZ_DATA_THUMB, block), text)) {
        return 0;
    }
    return process_data(thumbnail);
}

int64_t RstWriteVMZManager::process_data(RstRead* node) {
    const char* text = "RstWriteVMZManager::process_data()";
    const int line_bytes = node->line_bytes();
    std::unique_ptr<uint8_t[]> buffer(
        line_bytes > 0 ? new (std::nothrow) uint8_t[size_t(line_bytes)] : nullptr);
    // A line length of 0 or less also ends up here, and is reported as lack of memory.
    if (!buffer) {
        rst_report(RST_E_NOMEM, text);
        return 0;
    }
    const int chunk = engine_->input_chunk_size();
    int64_t total = 0;
    int held = 0;
    int at = 0;
    for (;;) {
        const uint8_t* data;
        int length;
        // Asked again after each piece put in, so that waiting output is drained before the engine
        // gets more.
        const int32_t r = engine_->GetProcessData(&data, &length);
        if (!check(r, text)) {
            return 0;
        }
        if (r == VMZ_OUTPUT_READY) {
            if (!write_out(data, length)) {
                check(VMZ_E_OUTPUT, text);
                return 0;
            }
            continue;
        }
        // An answer that is neither output nor a wish for input stops the copy with 0 and without
        // a report.
        if (r != VMZ_INPUT_WANTED) {
            return 0;
        }
        // All that was read has been passed on, so the next read may overwrite the buffer.
        if (at == held) {
            // An image collecting in memory is read straight into its store.
            uint8_t* room = engine_->DataRoom(line_bytes);
            held = node->read(room ? room : buffer.get());
            at = 0;
            if (room && held > 0) {
                if (!check(engine_->PutDataInPlace(held), text)) {
                    return 0;
                }
                total += held;
                // The bytes are already in the engine's store; marking them as used makes the next
                // round read again instead of sending the untouched buffer.
                at = held;
                continue;
            }
            // Any count of 0 or less ends the data; the engine is told so and its remaining output
            // is written.
            if (held <= 0) {
                if (!check(engine_->BufferEnd(), text)) {
                    return 0;
                }
                const int32_t out = flush_output();
                if (!check(out, text)) {
                    return 0;
                }
                // At least 1 even when no data came, because 0 is the answer for a failure.
                return std::max<int64_t>(total, 1);
            }
            total += held;
        }
        // A read of 10000 bytes with a chunk of 4096 goes in as 4096, 4096 and 1808.
        const int n = std::min(chunk, held - at);
        if (!check(engine_->PutData(buffer.get() + at, n), text)) {
            return 0;
        }
        at += n;
    }
}
