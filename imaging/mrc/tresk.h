// The mask of a three-layer page: from an 8-bit L*a*b* page, 1 where text,
// line art and flat-colour graphics are, 0 on paper and pictures. The page
// is worked in strips: text marks are found per strip (on white paper by
// local contrast along strokes, on coloured paper by contrast against a
// wide local mean), cleaned per strip of the marks inside textured regions,
// and the strips merged back into one page.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

class RstMRCParam;

// The text finder of the white-paper branch: one mask per strip_height
// lines of the inverted lightness.
using RstTreskMarkFinder = std::vector<RstRoot*> (*)(RstRoot* lightness, uint32_t strip_height,
                                                     int reverse);

struct RstTresk {
    // `input`: 8 bits, 3 samples, sample format 0, packed lines without a
    // colormap, any L*a*b* type, of known height (else -3; none -2).
    // `param` picks the branch by its dynamic type: an RstMRCParamColorBG
    // the coloured-paper one, any other the white-paper one. `reverse` 1 for
    // light content on dark paper (white branch only). A splitter not made
    // -1; an overlap not below the strip height -2; mark strips not one per
    // page strip -3; text "RstTresk::create()". The mask: 1 bit, reversed
    // gray, of the page's size.
    static RstRoot* create(RstRoot* input, const RstMRCParam* param, int reverse);
    // The same with another text finder for the white branch.
    static RstRoot* create(RstRoot* input, const RstMRCParam* param, int reverse,
                           RstTreskMarkFinder white_finder);
};
