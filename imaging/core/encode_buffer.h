// Byte and bit sinks over a bounded buffer that the caller owns, for the
// line coders (CCITT fax coding, PackBits) that write straight into the
// buffer of a read.
#pragma once

#include <cstdint>

class RstEncodeBuffer {
public:
    RstEncodeBuffer(uint8_t* base, uint32_t capacity) : base(base), capacity(capacity) {}
    virtual ~RstEncodeBuffer() = default;

    // 1, or -1 (nothing written) once the buffer is full.
    int put(uint8_t byte) {
        if (count >= capacity) {
            return -1;
        }
        base[count++] = byte;
        return 1;
    }

    uint8_t* base;
    uint32_t capacity;
    uint32_t count = 0;
};

// Bit output, most significant bit first, over a byte sink. An unfinished byte
// travels between calls (and between lines) in partial and used; a full
// partial (used 8) goes out with the next code or the final flush.
template <class Base> class RstBitsPuttableEncodeBufferT : public Base {
public:
    RstBitsPuttableEncodeBufferT(uint8_t* base, uint32_t capacity, uint8_t partial = 0,
                                 uint32_t used = 0)
        : Base(base, capacity), partial(partial), used(used) {}

    // Puts the low `length` bits of code (length up to 24). 1 on success, 0
    // or less when a byte did not fit; bits placed before stay placed.
    int put_bits(uint32_t code, uint32_t length) {
        uint32_t free = 8 - used;
        if (length <= free) {
            partial = uint8_t(partial | (code << (free - length)));
            used += length;
            return 1;
        }
        uint32_t remaining = length - free;
        if (this->put(uint8_t(partial | ((code >> remaining) & 0xFF))) < 0) {
            return 0;
        }
        while (remaining > 8) {
            remaining -= 8;
            if (this->put(uint8_t(code >> remaining)) < 0) {
                partial = 0;
                used = 0;
                return 0;
            }
        }
        partial = uint8_t(code << (8 - remaining));
        used = remaining;
        return 1;
    }

    // Writes a pending partial byte (1 to 8 bits, zero-padded). False when it
    // did not fit.
    bool flush() {
        if (used == 0) {
            return true;
        }
        if (this->put(partial) < 0) {
            return false;
        }
        partial = 0;
        used = 0;
        return true;
    }

    uint8_t partial;
    uint32_t used;
};

using RstBitsPuttableEncodeBuffer = RstBitsPuttableEncodeBufferT<RstEncodeBuffer>;
