// The widening of an 8-bit mask (0 paper, 255 ink) before the background is
// painted out: every mask pixel that touches another (of its eight
// neighbours) grows to a 5 x 5 square, and a lone pixel stays as it is.
//
// Each output line is the OR of five bands, one for each centre row from two
// above to two below it. A band is the five source rows around its centre
// row, over which every set pixel of the centre row writes its square, of
// 255 when it touches another pixel and of 0 when it does not, left to right.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pixel/filter.h"

class RstExpandMask : public RstFilter<1> {
public:
    // Null input -2; a colormap, or not raw 8-bit one-sample lines -3; text
    // "RstExpandMask::create()".
    static RstExpandMask* create(RstRoot* input);

    // The window, then the bands: -1 "RstExpandMask::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;

private:
    explicit RstExpandMask(RstRoot* input);
    // Moves the window to the next line and makes the bands it needs.
    bool next();
    // The band of centre row `c`, from the window centred on `y`.
    void make_band(int64_t c, int64_t y);
    uint8_t* band_line(int64_t c, int k) {
        const size_t slot = size_t(((c % 5) + 5) % 5);
        return &bands_[(slot * 5 + size_t(k)) * band_width_];
    }

    size_t band_width_ = 0;
    std::vector<uint8_t> bands_;
};
