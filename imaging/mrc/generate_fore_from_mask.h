// The foreground layer of a page from its thinned mask: every block of the
// page becomes one flat colour, the mean of the image pixels under the mask
// in the block (255 in the thinned mask; a block without one takes the mean
// under its other non-zero pixels, which mark stroke edges). Blocks without mask take a neighbour's
// colour along their row (see read()), so that the layer codes compactly. Lines below the last
// whole block row repeat the image line at that row.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/compose.h"

class RstGenerateForeFromMask : public RstCompose {
public:
    // Inputs in the order image (raw 8-bit, 3 samples, Lab or YCbCr), thinned
    // mask and mid-gap mask (raw 8-bit, 1 sample), all of one size. -2 for a
    // list not of three inputs or a zero block size, -3 for inputs not as
    // required; text "RstGenerateForeFromMask::create()".
    static RstGenerateForeFromMask* create(const std::vector<RstRoot*>& inputs,
                                           uint32_t block_width, uint32_t block_height);

    void header(RstHeader& header) const override { inputs()[0]->header(header); }
    // The block row buffers: -1 "RstGenerateForeFromMask::initiate()".
    bool initiate() override;
    // The inputs are read line by line in step, a block row at a time, so
    // that splitters over one mask stay within a few lines of each other.
    int read(uint8_t* line) override;
    // To the block row of the line reached, the inputs moved forward only.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return int(line_size_); }

    // Neutral colour of the layer's colour type: (255, 128, 128) for YCbCr
    // and ICC Lab, (255, 128, 96) for ITU Lab.
    static void neutral(const RstColorType* type, uint8_t out[3]);

private:
    RstGenerateForeFromMask(const std::vector<RstRoot*>& inputs, uint32_t bw, uint32_t bh);
    // Brings input i to line `line` (read forward, reset only to go back).
    bool position(size_t i, uint32_t line);
    bool compute_block_row(uint32_t row);
    // Reads the image line that the lines below the whole block rows repeat.
    bool read_remainder();

    uint32_t bw_;
    uint32_t bh_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t line_size_ = 0;
    const RstColorType* type_ = nullptr;
    uint32_t blocks_across_ = 0;
    uint32_t blocks_down_ = 0;
    uint32_t next_line_ = 0;
    int64_t computed_row_ = -1; // the block row in the buffers
    uint32_t consumed_[3] = {0, 0, 0};
    std::vector<uint8_t> image_;   // bh image lines
    std::vector<uint8_t> thinned_; // bh mask lines
    std::vector<uint8_t> mid_;     // bh mid-gap lines
    std::vector<uint8_t> colours_; // 3 per block column
    std::vector<uint8_t> counted_;
    std::vector<uint8_t> near_;
    std::vector<uint8_t> states_;
};
