// The background layer of a three-layer page in blocks: in every block that
// holds both paper and mask the masked pixels take the paper pixel closest to
// the block's mean paper colour; a block masked whole takes the colour of a
// mixed neighbour (left, right, above, below, then the diagonals) or else the
// colour carried from the block on its left. Blocks that reach past the image
// count the columns and lines beyond it as paper of the neutral colour.
//
// The output runs one block row behind the input, so that the blocks below a
// row are known when it is finished; each input line is read once.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/compose.h"

class RstGenerateBlockBackFromMask : public RstCompose {
public:
    // `image`: raw 8-bit, one sample of gray or reversed gray, or three of
    // ITU Lab or YCbCr; `mask`: raw 8-bit one-sample lines (0 paper, 255
    // mask) of the image's size. A null input or a zero block size -2, inputs
    // not as required -3, no memory -1; text
    // "RstGenerateBlockBackFromMask::create()".
    static RstGenerateBlockBackFromMask* create(RstRoot* image, RstRoot* mask, uint32_t block_width,
                                                uint32_t block_height);

    void header(RstHeader& header) const override { inputs()[0]->header(header); }
    // The buffers and the first block row: -1
    // "RstGenerateBlockBackFromMask::initiate()" without memory.
    bool initiate() override;
    int read(uint8_t* line) override;
    // Both inputs from their first line, the first block row read again.
    void reset() override;
    int line_bytes() const override { return int(out_line_); }

    // Gray 255, reversed gray 0, Lab (255, 128, 96), YCbCr (255, 128, 128).
    static void neutral(const RstColorType* type, int samples, uint8_t* out);

private:
    RstGenerateBlockBackFromMask(RstRoot* image, RstRoot* mask, uint32_t bw, uint32_t bh);
    // Fills the buffers, reads block row 0 and works out its colours.
    bool start();
    bool read_block_row();
    // The colours of the block row just read, into the row below.
    void block_colours();
    // Every block of the current row that is masked whole gets its colour.
    void finish_row();
    void fill_block(uint8_t* rows, uint32_t b, const uint8_t* colour);

    uint32_t bw_, bh_;
    uint32_t width_ = 0, height_ = 0;
    uint32_t samples_ = 0;
    const RstColorType* type_ = nullptr;
    uint32_t per_block_ = 0;
    uint32_t across_ = 0, padded_width_ = 0;
    uint32_t down_ = 0;
    size_t out_line_ = 0, padded_line_ = 0;
    uint32_t lines_read_ = 0, rows_read_ = 0, delivered_ = 0;
    bool failed_ = false;
    uint8_t running_[3] = {0, 0, 0};
    uint8_t neutral_[3] = {0, 0, 0};
    std::vector<uint8_t> out_[2];     // block rows of output: current, next
    std::vector<uint32_t> counts_[3]; // per block + borders: above, current, below
    std::vector<uint8_t> colours_[3];
    int above_ = 0, current_ = 1, below_ = 2;
    std::vector<uint8_t> image_rows_; // the block row being read
    std::vector<uint8_t> mask_rows_;
};
