#include "imaging/core/write_raw.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"

namespace {

int raw_buffer_size(int line, bool bottom_up) {
    if (bottom_up) {
        return line;
    }
    return line > 8192 ? 0 : (8192 / line) * line;
}

} // namespace

RstWriteRaw::RstWriteRaw(RstRoot* input, OutputStorage* storage, int output_line_size,
                         bool bottom_up, bool bit_reverse)
    : RstWriteData(input, storage, bit_reverse, raw_buffer_size(output_line_size, bottom_up)),
      output_line_size_(output_line_size), bottom_up_(bottom_up) {}

RstWriteRaw* RstWriteRaw::create(RstRoot* input, OutputStorage* storage, int output_line_size,
                                 bool bottom_up, bool bit_reverse) {
    RstInputGuard guard(input);
    if (dynamic_cast<RstCodedDataReader*>(input)) {
        rst_report(RST_E_UNSUPPORTED, "RstWriteRaw::create()");
        return nullptr;
    }
    if (!dynamic_cast<RstRead*>(input) || !storage || storage->fail() || output_line_size <= 0) {
        rst_report(RST_E_INVALID, "RstWriteRaw::create()");
        return nullptr;
    }
    RstHeader header(*input);
    if (header.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, "RstWriteRaw::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow)
                              RstWriteRaw(input, storage, output_line_size, bottom_up, bit_reverse),
                          guard);
}

bool RstWriteRaw::initiate() {
    if (!RstWriteData::initiate()) {
        return false;
    }
    int line = input_reader()->line_bytes();
    // Cleared once: the pad bytes of every line are zero.
    if (!allocate_scratch(line > output_line_size_ ? line : output_line_size_,
                          "RstWriteRaw::initiate()")) {
        return false;
    }
    RstHeader header(*this);
    lines_left_ = header.height;
    if (bottom_up_) {
        seek_step_ = -2 * output_line_size_;
        int64_t ahead = int64_t(output_line_size_) * (lines_left_ - 1);
        if (ahead > 0) {
            if (ahead > INT32_MAX) {
                ahead = INT32_MAX;
            }
            output_->skip(int(ahead));
        }
    } else {
        seek_step_ = 0;
    }
    return true;
}

bool RstWriteRaw::report_status(int code, const char* text) {
    set_status(code);
    int c = code;
    if (RstStatusContext* context = rst_status_context()) {
        context->report(nullptr, &c, text);
    }
    set_status(c);
    return c >= 1;
}

int RstWriteRaw::write() {
    if (lines_left_ <= 0) {
        return 0;
    }
    --lines_left_;
    if (input_reader()->read(scratch_) == 0) {
        return 0;
    }
    int written = output_->write(scratch_, output_line_size_);
    if (written != output_line_size_ &&
        !report_status(RST_E_IO, "RstWriteRaw::write() - can't write.")) {
        return 0;
    }
    if (lines_left_ > 0 && seek_step_ != 0) {
        int moved = output_->move(seek_step_);
        // A seek that writes a buffer out onto a full disk fails as a write.
        if (moved != seek_step_ &&
            !(output_->io_failed()
                  ? report_status(RST_E_IO, "RstWriteRaw::write() - can't write.")
                  : report_status(RST_E_SEEK_BACK, "RstWriteRaw::write() - can't seek."))) {
            return 0;
        }
    }
    return written;
}

// --- RstWriteMemory ----------------------------------------------------------------------

RstWriteMemory::RstWriteMemory(RstRoot* input, ByteArrayOutputStorage* storage,
                               int output_line_size)
    : RstWriteRaw(input, storage, output_line_size, false, false), memory_(storage) {}

RstWriteMemory::~RstWriteMemory() {
    // The byte-array storage goes first; nothing buffers in front of it.
    finish();
    delete memory_;
    memory_ = nullptr;
    storage_ = output_ = nullptr;
}

RstWriteMemory* RstWriteMemory::create(RstRoot* input, void* block, int output_line_size,
                                       int block_size) {
    RstInputGuard guard(input);
    if (!dynamic_cast<RstRead*>(input) || !block || output_line_size <= 0 || block_size <= 0) {
        rst_report(RST_E_INVALID, "RstWriteMemory::create");
        return nullptr;
    }
    auto* storage = new (std::nothrow) ByteArrayOutputStorage(block, block_size);
    if (!storage) {
        rst_report(RST_E_NOMEM, "RstWriteMemory::RstWriteMemory()");
        return nullptr;
    }
    auto* node = new (std::nothrow) RstWriteMemory(input, storage, output_line_size);
    if (!node) {
        delete storage;
    }
    return rst_create_end(node, guard);
}
