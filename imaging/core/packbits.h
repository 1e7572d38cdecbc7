// PackBits encoding (encoding form 10, TIFF Compression 32773) of packed
// raster lines, one coded line per read. The decoder is RstUnPackBits.
#pragma once

#include <cstdint>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/node.h"

// The most bytes a line of n bytes can code to: floor(n * 4/3 + 0.5) + 1
// (the worst pattern, a single byte and a pair, takes 4 bytes for 3).
uint32_t rst_packbits_max_code_size(uint32_t n);

// Codes n bytes into output, writing no more than `capacity` bytes; returns
// the bytes written. Every run of two or more equal bytes becomes a repeat
// run, runs longer than 128 are cut, and the no-operation header is never
// written.
uint32_t rst_packbits_encode_line(uint8_t* output, uint32_t capacity, const uint8_t* bytes,
                                  uint32_t n);
inline uint32_t rst_packbits_encode_line(uint8_t* output, const uint8_t* bytes, uint32_t n) {
    return rst_packbits_encode_line(output, rst_packbits_max_code_size(n), bytes, n);
}

class RstPackBits : public RstProcess {
public:
    // -2 "RstPackBits::create()" for no input or an input of coded lines.
    static RstPackBits* create(RstRoot* input);

    void header(RstHeader& h) const override;
    // Reports -1 when the line buffer cannot be allocated.
    bool initiate() override;
    // One coded line; 0 once the input delivers a short line.
    int read(uint8_t* out) override;
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return int(max_code_bytes_); }

private:
    explicit RstPackBits(RstRoot* input) : RstProcess(input) {}

    uint32_t max_code_bytes_ = 0;
    uint32_t input_bytes_ = 0;
    RstBufferPtr line_;
};
