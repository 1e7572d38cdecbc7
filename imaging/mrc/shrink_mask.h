// The thinning of an 8-bit mask (0 paper, 255 ink) before the foreground
// takes its colours: every run loses two pixels at each end, and a run of one
// to five pixels keeps one (a run of 1 its pixel, of 2 its right one, of 3 and
// 5 the middle one, of 4 the third), so that the mixed colours of mark edges
// do not colour the foreground. With both directions a pixel stays only when
// the thinning along its row and along its column both keep it.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/pixel/filter.h"

class RstShrinkMask : public RstFilter<1> {
public:
    // Null input -2; an input that is not raw 8-bit one-sample lines -3; text
    // "RstShrinkMask::create()".
    static RstShrinkMask* create(RstRoot* input, bool both_directions);

    // The window, and with both directions the column states: -1
    // "RstShrinkMask::initiate()" when they cannot be made.
    bool initiate() override;
    int read(uint8_t* line) override;
    // Line by line, keeping the column states right; never past the last.
    uint32_t skip(uint32_t n) override;
    void reset() override;

    // The decision on five neighbours along a row or column, centre c, with
    // the state carried along it.
    static uint8_t decide(uint8_t w0, uint8_t w1, uint8_t c, uint8_t w3, uint8_t w4, uint8_t& s);

private:
    RstShrinkMask(RstRoot* input, bool both);
    // The column decisions of the window's centre row into `out` (null: only
    // the states move on).
    void columns(uint8_t* out);

    bool both_;
    std::unique_ptr<uint8_t[]> column_states_;
};
