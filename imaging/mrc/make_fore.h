// The foreground layer of a three-layer page: the mask widened to 8 bits and
// shared by a splitter that keeps eight lines, thinned (RstShrinkMask: both
// ways to the strokes' cores, and across only for blocks without a core) and
// marked at the middle of its gaps (RstMoveMid), then the page painted block
// by block with the colour under the thinned mask (RstGenerateForeFromMask).
// The image and the mask are each read once, in step.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"

struct RstMakeFore {
    // `image`: raw 8-bit, 3 samples, Lab or YCbCr; `mask`: raw 1-bit, 1
    // sample of the image's size. Blocks of 8 for reduction 1, 32 for 8, 16
    // otherwise. Null image or mask -2, inputs not as required -3, no memory
    // -1; text "RstMakeFore::create()".
    static RstRoot* create(RstRoot* image, RstRoot* mask, uint32_t reduction);

    // The block side of a reduction.
    static uint32_t block_size(uint32_t reduction) {
        return reduction == 1 ? 8 : reduction == 8 ? 32 : 16;
    }
};
