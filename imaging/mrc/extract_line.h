// Strokes of one width class: the image reduced by an integer factor, the
// stroke templates matched on the reduced image, the finds widened by two
// reduced pixels and scaled back, so that the thick template covers strokes
// of about three times the factor at full resolution.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"

struct RstExtractLine {
    // `input`: 8 bits, 1 sample, packed lines without a colormap (else -3),
    // ink high; `kind` 1 thin or 2 thick; `reverse` non-zero puts light
    // paper (255) outside the page. Null input, factor 0 or another kind -2;
    // text "RstExtractLine::create()". The result: 255 on strokes, 0
    // elsewhere, of the input's size.
    static RstRoot* create(RstRoot* input, uint32_t factor, int kind, int reverse);
};
