/*
 * Refills a line-sized block from the reader whenever take() has used it up. A block that was not
 * allocated leaves size_ at 0 and makes every refill fail.
 */
#include "imaging/core/code_bytes.h"

#include <algorithm>

#include "imaging/core/status.h"

RstCodeBytes::RstCodeBytes(RstRead* input) : input_(input) {
    int n = input ? input->line_bytes() : 0;
    if (n > 0) {
        block_ = static_cast<uint8_t*>(std::calloc(size_t(n), 1));
    }
    if (!block_) {
        rst_report(RST_E_NOMEM, "RstCodeBuffer::RstCodeBuffer()");
        return;
    }
    size_ = n;
}

bool RstCodeBytes::refill() {
    if (!block_) {
        return false;
    }
    int n = input_->read(block_);
    // A negative result counts as no code, and a count above the block size is cut to it.
    filled_ = std::clamp(n, 0, size_);
    position_ = 0;
    return filled_ > 0;
}
