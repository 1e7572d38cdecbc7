// Text marks on white paper: a pixel is marked when it is clearly darker
// than the mean of a 121-pixel square around it and lies on a stroke found
// at one of seven scales; each strip's marks are then cleaned of the
// components that blend with their surroundings.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

struct RstYorveForTresk {
    // `input`: the inverted lightness (ink high), 8 bits, 1 sample, sample
    // format 0, packed lines without a colormap (else -3), of known height
    // (a height of 0 -3). `strip_height` 0 or above the page is the page;
    // `reverse` 1 for light content on dark paper. One 1-bit packed mask
    // per strip_height lines; empty after a report: null input, or a
    // splitter or the strips not made, -1; text "RstYorveForTresk::create()".
    static std::vector<RstRoot*> create(RstRoot* input, uint32_t strip_height, int reverse);
};
