// Clipping: a rectangle cut out of a raster of any line form. The height
// clip chooses rows and works on every form; the width clips of raw lines
// copy bytes (whole-byte starts) or shift bits (1-bit rasters at other
// columns). Run-length forms are clipped in width by clip_rle.h.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/node.h"

struct RstClip {
    // Rows y ... y + height - 1 and columns x ... x + width - 1, cut to the
    // raster; never enlarges it. Null input -2; N-bit run-length input whose
    // values are not unsigned 8, 16 or 32 bits -3.
    static RstRoot* create(RstRoot* input, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
};

class RstClipHeight : public RstProcess {
public:
    // Raw, bilevel run-length and N-bit run-length lines (else -3); null
    // input, height 0 or y past the raster -2.
    static RstRoot* create(RstRoot* input, uint32_t y, uint32_t height);

    void header(RstHeader& header) const override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return source()->line_bytes(); }

private:
    RstClipHeight(RstRoot* input, uint32_t y, uint32_t height);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Passes over the first y rows at the first read or skip.
    void start();

    uint32_t y_;
    uint32_t height_;
    uint32_t delivered_ = 0;
    bool started_ = false;
};

class RstClipWidth : public RstProcess {
public:
    // Raw lines of 1-bit one-sample or 8, 16, 24, 32 bits per sample pixels
    // (else -50); bilevel run-length lines go to RstClipWidthRLE. Null
    // input, width 0 or x past the raster -2; other forms -3.
    static RstRoot* create(RstRoot* input, uint32_t x, uint32_t width);

    void header(RstHeader& header) const override;
    bool initiate() override;
    uint32_t skip(uint32_t n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() const override { return out_bytes_; }

protected:
    RstClipWidth(RstRoot* input, uint32_t x, uint32_t width);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Reads one input line into the buffer; false unless it is whole.
    bool read_input();

    int32_t width_;
    int32_t first_byte_;
    int32_t out_bytes_;
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t input_line_bytes_;
    // For 1-bit lines whose width is no multiple of 8, the bits of the last
    // byte that lie inside the width; else 0xFF.
    uint8_t mask_ = 0xFF;
};

// Whole bytes from a byte boundary.
class RstClipWidthBS : public RstClipWidth {
public:
    static RstRoot* create(RstRoot* input, uint32_t x, uint32_t width);
    int read(uint8_t* line) override;

private:
    using RstClipWidth::RstClipWidth;
};

// 1-bit lines starting inside a byte: every byte shifted into place.
class RstClipWidthIS : public RstClipWidth {
public:
    static RstRoot* create(RstRoot* input, uint32_t x, uint32_t width);
    int read(uint8_t* line) override;

private:
    RstClipWidthIS(RstRoot* input, uint32_t x, uint32_t width)
        : RstClipWidth(input, x, width), left_(x % 8), right_(8 - x % 8) {}

    uint32_t left_;
    uint32_t right_;
};
