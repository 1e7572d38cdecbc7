// Quarter turns of rasters, clockwise as the image is viewed. The whole-page
// form reads the input page into memory inside its creation, lets the input
// go, and builds every output line from the page on demand.
//
// With W x H the input's size, output pixel (x, y) is input pixel
// (y, H - 1 - x) at 90 degrees, (W - 1 - x, H - 1 - y) at 180 and
// (W - 1 - y, x) at 270.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/node.h"
#include "imaging/geometry/rotate90_memory.h"

class RstRotate90 : public RstProcess {
public:
    // The one entry for rotation: run-length lines go to RstRotate90RLE;
    // with `block` set, raw 1-bit, 8-bit gray and RGB quarter turns go to the
    // block-wise form; the rest to the whole-page form of their depth. Angle
    // 0 (after normalising) returns the input; an angle that is not a
    // multiple of 90 is -2, a depth no form handles -50.
    static RstRoot* create(RstRoot* input, int32_t degrees, bool block = false);

    // Into 0 to 359.
    static int32_t normalise(int32_t degrees);

    void header(RstHeader& header) const override { header = header_; }
    bool initiate() override;
    uint32_t skip(uint32_t n) override;
    void reset() override { line_ = 0; }
    int line_bytes() const override { return out_line_bytes_; }

    int32_t degrees() const { return degrees_; }

protected:
    RstRotate90(RstRoot* input, int32_t degrees);

    // The page as read: row r of the input (not for strips).
    const uint8_t* row(int32_t r) const { return page_.get() + size_t(r) * size_t(in_line_bytes_); }
    // The output line to deliver next, or -1 once all are delivered.
    int32_t take_line();
    // Output line y of a quarter turn of 8-bit lines with P bytes a pixel,
    // out of the band of lines that holds it, turned tile by tile when first
    // asked for.
    template <int P> const uint8_t* band_line(int32_t y);

    // Input row r into the strips of the 8-bit quarter turns.
    void store_in_strips(int32_t r, const uint8_t* line, size_t pixel);
    int64_t strip_column(size_t s) const;
    // The page is held as column strips (8-bit quarter turns) instead of
    // rows; each strip row strip_pitch_ bytes.
    bool strips_ = false;
    size_t strip_pitch_ = 0;

    // The band: rst_turn_band output lines from band_first_ on.
    std::unique_ptr<uint8_t[]> band_;
    int32_t band_first_ = -1;

    RstTurnBuffer page_;
    int32_t line_ = 0;
    RstHeader header_;
    int32_t out_line_bytes_ = 0;
    int32_t in_width_ = 0;
    int32_t in_height_ = 0;
    int32_t in_line_bytes_ = 0;
    int32_t degrees_ = 0;
};

// The depth classes: raw lines of 1 bit (most significant bit first), or of
// 8 bits with 1, 3 or 4 samples, of any sample format.
class RstRotate90_1 : public RstRotate90 {
public:
    static RstRoot* create(RstRoot* input, int32_t degrees);

protected:
    using RstRotate90::RstRotate90;
};

class RstRotate90_8 : public RstRotate90 {
public:
    static RstRoot* create(RstRoot* input, int32_t degrees);

protected:
    using RstRotate90::RstRotate90;
};

class RstRotate90_24 : public RstRotate90 {
public:
    static RstRoot* create(RstRoot* input, int32_t degrees);

protected:
    using RstRotate90::RstRotate90;
};

class RstRotate90_32 : public RstRotate90 {
public:
    static RstRoot* create(RstRoot* input, int32_t degrees);

protected:
    using RstRotate90::RstRotate90;
};

struct RstRotate90Maker;

// The angle classes: each builds its own output lines.
#define RST_ROTATE90_ANGLE_CLASS(Name, Depth)                                                      \
    class Name : public Depth {                                                                    \
    public:                                                                                        \
        static RstRoot* create(RstRoot* input);                                                    \
        int read(uint8_t* line) override;                                                          \
                                                                                                   \
    private:                                                                                       \
        using Depth::Depth;                                                                        \
        friend struct RstRotate90Maker;                                                            \
    };

RST_ROTATE90_ANGLE_CLASS(RstRotate90_1_90, RstRotate90_1)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_1_270, RstRotate90_1)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_8_90, RstRotate90_8)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_8_180, RstRotate90_8)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_8_270, RstRotate90_8)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_24_90, RstRotate90_24)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_24_180, RstRotate90_24)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_24_270, RstRotate90_24)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_32_90, RstRotate90_32)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_32_180, RstRotate90_32)
RST_ROTATE90_ANGLE_CLASS(RstRotate90_32_270, RstRotate90_32)

#undef RST_ROTATE90_ANGLE_CLASS

// The 180-degree 1-bit turn works byte-wise through a bit-reversal table.
class RstRotate90_1_180 : public RstRotate90_1 {
public:
    static RstRoot* create(RstRoot* input);
    bool initiate() override;
    int read(uint8_t* line) override;

    // Entry i is i with its eight bits in reverse order.
    const uint8_t* reverse_table() const { return reverse_.get(); }

private:
    using RstRotate90_1::RstRotate90_1;
    friend struct RstRotate90Maker;
    std::unique_ptr<uint8_t[]> reverse_;
};
