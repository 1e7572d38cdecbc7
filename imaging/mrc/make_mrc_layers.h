// The layer splits of a colour page for mixed-raster-content output: a
// 1-bit mask (1 is ink) with the foreground and the background images, or
// the mask with one of the two. Each returns its layers in a vector, empty
// after a report.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

class RstMRCParam;

// Inputs of every split: 8 bits, 3 samples, sample format 0, packed lines
// without a colormap, ITU L*a*b* (else -3); null -1.
struct RstMakeMRC3Layers {
    // [mask, background, foreground]: the mask from RstTresk with `param`,
    // the images from RstMakeBack and RstMakeFore with its settings; a
    // splitter not made -1; text "RstMakeMRC3Layers::create()".
    static std::vector<RstRoot*> create(RstRoot* input, const RstMRCParam* param);
    // The white-paper parameters {strip_height, 4, 1}: 16 x 16 blocks in
    // both images; strip height 0 is the whole page.
    static std::vector<RstRoot*> create_white_bg(RstRoot* input, uint32_t strip_height);
};

struct RstMakeMRC2LayersFore {
    // [mask, foreground]: the mask 1 where the lightness byte is at most
    // 180; text "RstMakeMRC2LayersFore::create()".
    static std::vector<RstRoot*> create(RstRoot* input);
};

struct RstMakeMRC2LayersBack {
    // [mask, background]: the mask 1 on dark, nearly neutral pixels
    // (lightness below 155, (a - 128)^2 + (b - 96)^2 below 25^2); text
    // "RstMakeMRC2LayersBack::create()".
    static std::vector<RstRoot*> create(RstRoot* input);
};
