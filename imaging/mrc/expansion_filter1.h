// Bilevel dilation by a (2r + 1)-pixel square, in the line form of its input:
// run-length lines grow through the run-length filter, packed lines as the OR
// of copies placed up to r pixels around, rows first through a one-line
// splitter, then columns through one that keeps 2r + 1 lines.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"

struct RstExpansionFilter1 {
    // Null input or r = 0: -2; an input that is not 1 bit, 1 sample, sample
    // format 0, packed or run-length lines: -3; a splitter not made: -1; all
    // "RstExpansionFilter1::create()".
    static RstRoot* create(RstRoot* input, uint32_t r);
};
