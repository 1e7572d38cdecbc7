#include "imaging/core/write_raw.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"

namespace {

// Bottom-up lines go out in blocks of about this size: small enough to stay
// in the processor's second-level cache between the copy into it and the
// write out of it, and to cost few first touches of fresh pages.
constexpr int64_t kBottomUpBlockBytes = int64_t(512) << 10;

int raw_buffer_size(int line, bool bottom_up) {
    if (bottom_up) {
        // The writer's own blocks buffer: the storage keeps what it has.
        return 0;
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
    if (!rst_require_reader(input, "RstWriteRaw::create()",
                            storage && !storage->fail() && output_line_size > 0)) {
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
    input_line_bytes_ = line;
    // Cleared once: the pad bytes of every line are zero.
    if (!allocate_scratch(line > output_line_size_ ? line : output_line_size_,
                          "RstWriteRaw::initiate()")) {
        return false;
    }
    RstHeader header(*this);
    lines_left_ = header.height;
    if (bottom_up_) {
        // The rows go where the storage stands now; how they get there is
        // settled by the first step (see start_bottom_up).
        region_start_ = output_->tell();
        height_ = lines_left_;
        lines_done_ = 0;
        gathered_ = 0;
        if (region_start_ < 0) {
            report_status(RST_E_SEEK_BACK, "RstWriteRaw::write() - can't seek.");
            return false;
        }
    }
    return true;
}

namespace {

// The lowest-addressed of `lines` when, read last to first, they are exactly
// the rows of a bottom-up region of `row` bytes each (pad bytes zero, as the
// writer would write them); else null.
const uint8_t* region_in_memory(const RstStoredLines& lines, int row, int line_bytes, int height) {
    if (!lines.first || lines.step != -int64_t(row) || lines.line_bytes != line_bytes ||
        line_bytes > row || height <= 0 || lines.count != uint32_t(height)) {
        return nullptr;
    }
    const uint8_t* low = lines.first - int64_t(row) * (height - 1);
    const size_t pad = size_t(row - line_bytes);
    if (pad > 0) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = low + size_t(y) * size_t(row) + size_t(line_bytes);
            for (size_t i = 0; i < pad; ++i) {
                if (p[i] != 0) {
                    return nullptr;
                }
            }
        }
    }
    return low;
}

} // namespace

bool RstWriteRaw::start_bottom_up() {
    started_ = true;
    RstStoredLines lines;
    if (!bit_reverse_ && input_reader()->stored_lines(lines)) {
        // Rows that already lie in memory in file order (a DIB as it is
        // held) go out in one write, without a copy.
        if (const uint8_t* low = lines.copy_line ? nullptr
                                                 : region_in_memory(lines, output_line_size_,
                                                                    input_line_bytes_, height_)) {
            stored_region_ = low;
            return true;
        }
        // Other rows in memory (top-down, to be swapped, or with pad bytes
        // to clear) are copied into the block in file order, so the region
        // goes out front to back with no seek.
        from_memory_ = lines.line_bytes == input_line_bytes_ &&
                       lines.line_bytes <= output_line_size_ && height_ > 0 &&
                       lines.count == uint32_t(height_);
        if (from_memory_) {
            memory_lines_ = lines;
        }
    }
    int64_t lines_per_block = std::max<int64_t>(1, kBottomUpBlockBytes / output_line_size_);
    block_lines_ = int(std::min<int64_t>(lines_per_block, std::max(height_, 1)));
    block_.reset(new (std::nothrow) uint8_t[size_t(block_lines_) * size_t(output_line_size_)]);
    if (!block_) {
        // Nothing can go on without the block, whatever an observer answers.
        report_status(RST_E_NOMEM, "RstWriteRaw::write()");
        return false;
    }
    if (from_memory_) {
        return true;
    }
    // The first line delivered is the file's last: the file is extended to
    // the end of the image region at once, then filled block by block from
    // its end.
    int64_t ahead = int64_t(output_line_size_) * (height_ - 1);
    if (ahead > 0) {
        if (ahead > INT32_MAX) {
            ahead = INT32_MAX;
        }
        output_->skip(int(ahead));
    }
    return true;
}

bool RstWriteRaw::write_stored_region() {
    const int64_t bytes = int64_t(output_line_size_) * height_;
    // Nothing seeks in between: the storage stands at the region's start.
    if (bytes > INT32_MAX || output_->tell() != region_start_) {
        return report_status(RST_E_SEEK_BACK, "RstWriteRaw::write() - can't seek.");
    }
    const int written = output_->write(stored_region_, int(bytes));
    // The readers in front stand at their end, as after reading every line.
    input_reader()->skip(uint32_t(height_));
    if (written != int(bytes)) {
        return report_status(RST_E_IO, "RstWriteRaw::write() - can't write.");
    }
    return true;
}

bool RstWriteRaw::write_region_from_memory() {
    if (output_->tell() != region_start_) {
        return report_status(RST_E_SEEK_BACK, "RstWriteRaw::write() - can't seek.");
    }
    const RstStoredLines& lines = memory_lines_;
    const size_t row = size_t(output_line_size_);
    const size_t used = size_t(lines.line_bytes);
    bool ok = true;
    // File row r is the image's line height - 1 - r.
    for (int r = 0; r < height_ && ok;) {
        const int n = std::min(block_lines_, height_ - r);
        uint8_t* slot = block_.get();
        for (int i = 0; i < n; ++i, ++r, slot += row) {
            const uint8_t* src = lines.first + lines.step * int64_t(height_ - 1 - r);
            if (lines.copy_line) {
                lines.copy_line(src, slot, lines.line_bytes);
            } else {
                std::memcpy(slot, src, used);
            }
            if (used < row) {
                std::memset(slot + used, 0, row - used);
            }
        }
        const int bytes = int(size_t(n) * row);
        ok = output_->write(block_.get(), bytes) == bytes;
    }
    // The readers in front stand at their end, as after reading every line.
    input_reader()->skip(uint32_t(height_));
    block_.reset();
    if (!ok) {
        return report_status(RST_E_IO, "RstWriteRaw::write() - can't write.");
    }
    return true;
}

bool RstWriteRaw::write_block(bool report) {
    if (gathered_ == 0) {
        return true;
    }
    auto fail = [&](int code, const char* text) {
        gathered_ = 0;
        if (report) {
            return report_status(code, text);
        }
        set_status(code);
        rst_record_status(code);
        return false;
    };
    // The gathered lines are the file's lines height - done .. height - done
    // + gathered - 1.
    int64_t position = region_start_ + int64_t(height_ - lines_done_) * output_line_size_;
    int64_t bytes = int64_t(gathered_) * output_line_size_;
    if (position > INT32_MAX || bytes > INT32_MAX) {
        return fail(RST_E_SEEK_BACK, "RstWriteRaw::write() - can't seek.");
    }
    // A seek that writes a buffer out onto a full disk fails as a write.
    if (output_->seek_from_begin(int(position)) != int(position)) {
        return output_->io_failed() ? fail(RST_E_IO, "RstWriteRaw::write() - can't write.")
                                    : fail(RST_E_SEEK_BACK, "RstWriteRaw::write() - can't seek.");
    }
    const uint8_t* first = block_.get() + size_t(block_lines_ - gathered_) * output_line_size_;
    int written = output_->write(first, int(bytes));
    gathered_ = 0;
    if (written != int(bytes)) {
        return fail(RST_E_IO, "RstWriteRaw::write() - can't write.");
    }
    return true;
}

void RstWriteRaw::end(RstRoot* other) {
    if (bottom_up_ && gathered_ > 0 && status() >= 1) {
        write_block(false);
    }
    RstWriteData::end(other);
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
    if (bottom_up_) {
        if (!started_ && !start_bottom_up()) {
            return 0;
        }
        if (stored_region_ || from_memory_) {
            // The first step writes every row; the others only count lines.
            if (lines_done_++ == 0 &&
                !(stored_region_ ? write_stored_region() : write_region_from_memory())) {
                lines_left_ = 0;
                return 0;
            }
            return output_line_size_;
        }
        // The line is read straight into its place in the block when it
        // fits there, and its pad bytes cleared.
        uint8_t* slot = block_.get() + size_t(block_lines_ - 1 - gathered_) * output_line_size_;
        const bool direct = input_line_bytes_ > 0 && input_line_bytes_ <= output_line_size_;
        const int got = input_reader()->read(direct ? slot : scratch_);
        if (got == 0) {
            // The lines delivered so far keep their places.
            write_block(true);
            return 0;
        }
        if (!direct) {
            std::memcpy(slot, scratch_, size_t(output_line_size_));
        } else {
            // The block is not cleared: what the line left (its padding, or
            // the rest of a short line) is.
            const int used = std::clamp(got, 0, input_line_bytes_);
            if (used < output_line_size_) {
                std::memset(slot + used, 0, size_t(output_line_size_ - used));
            }
        }
        ++gathered_;
        ++lines_done_;
        if ((gathered_ == block_lines_ || lines_left_ == 0) && !write_block(true)) {
            return 0;
        }
        return output_line_size_;
    }
    if (input_reader()->read(scratch_) == 0) {
        return 0;
    }
    int written = output_->write(scratch_, output_line_size_);
    if (written != output_line_size_ &&
        !report_status(RST_E_IO, "RstWriteRaw::write() - can't write.")) {
        return 0;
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
    if (!rst_require_reader(input, "RstWriteMemory::create",
                            block != nullptr && output_line_size > 0 && block_size > 0)) {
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
