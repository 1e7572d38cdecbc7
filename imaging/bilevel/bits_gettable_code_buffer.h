// Bit input over the coded bytes of a decoder's input node, most significant
// bit first, refilled a byte at a time.
#pragma once

#include <cstdint>

#include "imaging/core/nested_process.h"

template <class Buffer> class RstBitsGettableCodeBufferT : public Buffer {
public:
    explicit RstBitsGettableCodeBufferT(RstRead* input) : Buffer(input) {}

    // The next n bits (1 to 24) right-aligned, without taking them. When the
    // data ends first, the bits that are left, with `available` their count.
    uint32_t peek(int n, int& available) {
        while (count_ < n && !ended_) {
            int b = this->take();
            if (b < 0) {
                ended_ = true;
                break;
            }
            accumulator_ = accumulator_ << 8 | uint32_t(b);
            count_ += 8;
        }
        if (count_ >= n) {
            available = n;
            return uint32_t(accumulator_ >> (count_ - n)) & ((1u << n) - 1);
        }
        available = count_;
        return uint32_t(accumulator_) & ((1u << count_) - 1);
    }
    // Takes n bits that a peek returned.
    void consume(int n) { count_ -= n; }
    // 0 or 1, or -1 when the data has ended.
    int get_bit() {
        int available;
        uint32_t b = peek(1, available);
        if (available == 0) {
            return -1;
        }
        consume(1);
        return int(b);
    }
    // Drops the rest of a partly used byte.
    void align_to_byte() {
        if (count_ < 8) {
            count_ = 0;
        } else if (count_ > 8) {
            count_ -= count_ % 8;
        }
    }
    // Forgets every byte taken so far (the input is reset separately).
    void clear() {
        Buffer::clear();
        accumulator_ = 0;
        count_ = 0;
        ended_ = false;
    }
    // No bit is left and the input has none.
    bool ended() const { return ended_ && count_ == 0; }

private:
    uint64_t accumulator_ = 0;
    int count_ = 0; // valid low bits of the accumulator
    bool ended_ = false;
};

using RstBitsGettableCodeBuffer = RstBitsGettableCodeBufferT<RstCodeBuffer>;
