// Block-wise quarter turns: the input is read a band of b lines at a time
// and every b x b tile of the band is turned into a page padded to whole
// tiles, so that each step works on a small area of memory. The output lines
// are those of the whole-page form.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/geometry/rotate90.h"

// Raw input turned by 90 or 270 degrees with tiles of b: 1 bit 1 sample with
// b from 8 to 32, 8 bits with 1 or 3 samples and b from 8 to 4096.
bool rst_rotate90_block_test(const RstHeader& header, int32_t degrees, int32_t block);

class RstRotate90Block : public RstRotate90 {
public:
    // b = 32 for 1-bit input and 200 for any other.
    static RstRoot* create(RstRoot* input, int32_t degrees);
    // Input the block test refuses takes the whole-page form.
    static RstRoot* create(RstRoot* input, int32_t degrees, int32_t block);

    bool initiate() override;
    int read(uint8_t* line) override;

    uint32_t block() const { return block_; }
    int32_t stride() const { return stride_; }
    // Bytes from the start of the padded page to output line 0.
    size_t first_line_offset() const { return size_t(first_line_ - out_page_.get()); }

protected:
    RstRotate90Block(RstRoot* input, int32_t degrees, uint32_t block);

    // Bytes per pixel: 0 for 1-bit lines.
    int pixel_bytes() const { return header_.bits == 1 ? 0 : header_.samples; }

    RstTurnBuffer out_page_;
    uint32_t block_ = 0;
    const uint8_t* first_line_ = nullptr;
    int32_t stride_ = 0;

private:
    // Turns the first `rows` rows of the band that starts at padded row
    // `band_row` into the padded output page, tile by tile.
    void turn_band(const uint8_t* band, uint32_t band_row, uint32_t rows, size_t band_line_bytes);
    void turn_tile_1(const uint8_t* band, size_t band_line_bytes, uint32_t band_row,
                     uint32_t tile_x);
    void turn_tile_8(const uint8_t* band, size_t band_line_bytes, uint32_t band_row, uint32_t rows,
                     uint32_t tile_x, int pixel_bytes);

    uint32_t padded_width_ = 0;
    uint32_t padded_height_ = 0;
    size_t out_row_bytes_ = 0;
};

class RstRotate90Block_1 : public RstRotate90Block {
public:
    // b from 8 to 32, then 8, 16 or 32.
    static RstRoot* create(RstRoot* input, int32_t degrees, int32_t block);

protected:
    using RstRotate90Block::RstRotate90Block;
};

class RstRotate90Block_8 : public RstRotate90Block {
public:
    static RstRoot* create(RstRoot* input, int32_t degrees, int32_t block);

protected:
    using RstRotate90Block::RstRotate90Block;
};

class RstRotate90Block_24 : public RstRotate90Block {
public:
    static RstRoot* create(RstRoot* input, int32_t degrees, int32_t block);

protected:
    using RstRotate90Block::RstRotate90Block;
};

struct RstRotate90BlockMaker;

#define RST_ROTATE90_BLOCK_ANGLE_CLASS(Name, Depth)                                                \
    class Name : public Depth {                                                                    \
    public:                                                                                        \
        static RstRoot* create(RstRoot* input, int32_t block);                                     \
                                                                                                   \
    private:                                                                                       \
        using Depth::Depth;                                                                        \
        friend struct RstRotate90BlockMaker;                                                       \
    };

RST_ROTATE90_BLOCK_ANGLE_CLASS(RstRotate90Block_1_90, RstRotate90Block_1)
RST_ROTATE90_BLOCK_ANGLE_CLASS(RstRotate90Block_1_270, RstRotate90Block_1)
RST_ROTATE90_BLOCK_ANGLE_CLASS(RstRotate90Block_8_90, RstRotate90Block_8)
RST_ROTATE90_BLOCK_ANGLE_CLASS(RstRotate90Block_8_270, RstRotate90Block_8)
RST_ROTATE90_BLOCK_ANGLE_CLASS(RstRotate90Block_24_90, RstRotate90Block_24)
RST_ROTATE90_BLOCK_ANGLE_CLASS(RstRotate90Block_24_270, RstRotate90Block_24)

#undef RST_ROTATE90_BLOCK_ANGLE_CLASS
