// Text marks on coloured or shaded paper, found by local contrast: every
// grey pixel against the mean of a window 0.375 inch wide around it, marked
// light when clearly above it and dark when clearly below. Per strip the
// marks are cleaned by dependency removal, and where light and dark marks
// meet in one component the kind that matches the paper around it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

struct RstYorveParam;

struct RstYorveCore {
    // `input`: 8 bits, sample format 0, packed lines (else -3; none -2),
    // L*a*b*; `n` the number of strips less one. The n + 1 strip masks, as
    // bilevel run-length lines, or nothing after a report; fewer strips than
    // n + 1 -3; text "RstYorveCore::create()".
    static std::vector<RstRoot*> create(RstRoot* input, const RstYorveParam& param, uint32_t n);
};

struct RstYorveStrip {
    // `grey` 8 bits, `light` and `dark` 1 bit, each 1 sample, sample format
    // 0, packed lines, a gray type, no colormap, one size (else -3; none
    // -2). A strip mode other than 0, 1 or 2 -2; text
    // "RstYorveStrip::create()". The mask as bilevel run-length lines.
    static RstRoot* create(RstRoot* grey, RstRoot* light, RstRoot* dark,
                           const RstYorveParam& param);
};

struct RstRemoveBackground {
    // Components of the closed union of both kinds of marks that hold both
    // lose the kind nearer in grey to the paper around them (without paper
    // around, the kind with fewer pixels). `type` 0 keeps the dark marks, 1
    // the light, 2 both. `grey`: 8 bits, 1 sample, packed; the marks 1 bit,
    // 1 sample, packed or run-length, reversed gray as dependency removal
    // gives them, one size (else -3). Null input,
    // radius 0 or another type -2; text "RstRemoveBackground::create()".
    static RstRoot* create(RstRoot* grey, RstRoot* light, RstRoot* dark, uint32_t radius, int type);
};
