// The background layer of a page from its mask, in one of two modes:
// mode 1 in 16 x 16 blocks, the mask first dilated by one pixel
// (RstGenerateBlockBackFromMask); mode 0 pixel by pixel, the mask widened
// where its pixels touch (RstExpandMask) and every widened pixel painted
// with the mean of the paper around it (RstGenerateBackFromMask), the
// widened mask and the mask read through one splitter that keeps 16 lines.
// Either way the image and the mask are each read once.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"

struct RstMakeBack {
    // `mask`: 1 bit, sample format 0, no colormap, packed or run-length
    // lines, of the image's size. Mode 1 takes an 8-bit image without
    // colormap in gray, L*, ITU Lab or YCbCr; mode 0 one in ITU Lab. Null
    // image or mask, or another mode -2; inputs not as required -3; text
    // "RstMakeBack::create()".
    static RstRoot* create(RstRoot* image, RstRoot* mask, int32_t mode);
};
