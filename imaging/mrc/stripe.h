// Cutting a raster into horizontal strips, optionally overlapping, that are
// all read through one splitter over the raster, so that the raster is
// produced once; how many lines the splitter keeps is the caller's choice
// (the modes and n of RstDivide::create).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

struct RstStripe {
    // Strip i starts at the sum of the heights before it. -2
    // "RstStripe::create()" for a null input or no heights; -1 with the same
    // text when the splitter or the vector cannot be made. A strip that
    // cannot be cut (its clip reports) makes the whole answer empty; an empty
    // answer leaves the input with the caller.
    static std::vector<RstRoot*> create(RstRoot* input, const std::vector<uint32_t>& heights,
                                        int mode, int n);
    // Strip i has top tops[i] and height heights[i]; the vectors must be
    // equally long and not empty, else -2.
    static std::vector<RstRoot*> create(RstRoot* input, const std::vector<uint32_t>& heights,
                                        const std::vector<uint32_t>& tops, int mode, int n);
    // Strips of strip_height lines every strip_height - overlap lines: a
    // null input or an overlap not below the strip height -2; a page lower
    // than one strip gives the input itself as the only element. Without
    // overlap the splitter keeps n = 8 lines whatever n is given.
    static std::vector<RstRoot*> create(RstRoot* input, uint32_t strip_height, uint32_t overlap,
                                        int mode, int n);
};
