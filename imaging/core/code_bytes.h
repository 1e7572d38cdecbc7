// Bytes one at a time out of a reader whose lines are chunks of code (a code
// reader over a strip, say): the decoders' view of their input.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "imaging/core/node.h"

class RstCodeBytes {
public:
    // A block of the input's line_bytes; -1 "RstCodeBuffer::RstCodeBuffer()"
    // when it cannot be allocated (ok() is false then).
    explicit RstCodeBytes(RstRead* input);
    ~RstCodeBytes() { std::free(block_); }
    RstCodeBytes(const RstCodeBytes&) = delete;
    RstCodeBytes& operator=(const RstCodeBytes&) = delete;

    bool ok() const { return block_ != nullptr; }
    // The next byte, or -1 once the input delivers no more code.
    int take() {
        if (position_ >= filled_ && !refill()) {
            return -1;
        }
        return block_[position_++];
    }
    // Forgets what the block holds (after the input was reset).
    void empty() { filled_ = position_ = 0; }

private:
    bool refill();

    RstRead* input_;
    uint8_t* block_ = nullptr;
    int size_ = 0;
    int filled_ = 0;
    int position_ = 0;
};
