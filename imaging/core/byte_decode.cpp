/*
 * Expands run-coded bytes into raw lines. Each read fills a line from the current run and fetches
 * the next code element when that run is used up. The run is kept between calls because it may
 * reach past a line's end, so lines must be read in order, and a restart has to clear the run
 * together with the code buffer.
 */
#include "imaging/core/byte_decode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstByteDecode::RstByteDecode(RstRoot* input)
    : RstProcess(input), code_(dynamic_cast<RstRead*>(input)) {
    RstHeader h(*input);
    int64_t n = h.raw_line_bytes();
    // A line size that does not fit an int becomes 0, and read() then returns 0 without taking any
    // code.
    line_bytes_ = n < 0 || n > INT32_MAX ? 0 : int(n);
    odd_ = (line_bytes_ & 1) != 0;
    height_ = std::max(h.height, 0);
}

RstRoot* RstByteDecode::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstByteDecode::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_SUNRAS) {
        rst_report(RST_E_HEADER, "RstByteDecode::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstByteDecode(input), guard);
}

bool RstByteDecode::initiate() {
    if (!code_.valid()) {
        rst_report(RST_E_NOMEM, "RstCodeBuffer::RstCodeBuffer()");
        return false;
    }
    return true;
}

void RstByteDecode::header(RstHeader& h) const {
    input()->header(h);
    h.encoding_form = RST_FORM_RAW;
}

bool RstByteDecode::element() {
    int b = code_.take();
    if (b < 0) {
        return false;
    }
    if (b != 0x80) {
        fill_ = b;
        run_count_ = 1;
        return true;
    }
    int c = code_.take();
    if (c < 0) {
        return false;
    }
    if (c == 0) {
        // An escaped 0x80 is a run of one, while 0x80 3 0x41 sets a run of four bytes 0x41.
        fill_ = 0x80;
        run_count_ = 1;
        return true;
    }
    int v = code_.take();
    if (v < 0) {
        return false;
    }
    fill_ = v;
    run_count_ = c + 1;
    return true;
}

int RstByteDecode::read(uint8_t* line) {
    // Past the last line nothing is decoded, so code left after the image is never touched.
    if (++lines_read_ > uint32_t(height_)) {
        return 0;
    }
    int filled = 0;
    while (filled < line_bytes_) {
        if (run_count_ == 0 && !element()) {
            std::memset(line + filled, 0, size_t(line_bytes_ - filled));
            rst_report(RST_E_HEADER, "RstByteDecode::read()");
            return filled;
        }
        int k = std::min(run_count_, line_bytes_ - filled);
        std::memset(line + filled, fill_, size_t(k));
        filled += k;
        run_count_ -= k;
    }
    if (odd_) {
        // The pad byte after a line of odd length.
        if (run_count_ == 0 && !element()) {
            rst_report(RST_E_HEADER, "RstByteDecode::read()");
            return line_bytes_;
        }
        // The pad byte comes out of the run like any other. With 3-byte lines, a run of 6 fills
        // one line, supplies its pad and leaves 2 bytes for the next.
        --run_count_;
    }
    return line_bytes_;
}

void RstByteDecode::reset() {
    input_reader()->reset();
    lines_read_ = 0;
    run_count_ = 0;
    fill_ = 0;
    code_.clear();
}
