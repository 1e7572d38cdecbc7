// Strip masks put back into one page: a page of one colour with strip i
// placed at line i x step, pasted when the strips do not overlap and ORed in
// when they do, so that overlapping strips keep every mark of both.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/node.h"

struct RstMergeStrip {
    // `header` is the page's (raw lines), `colour` its colour bytes. -2
    // "RstMergeStrip::create()" for no strips or no colour; null after a
    // report, the strips then back with the caller.
    static RstRoot* create(const std::vector<RstRoot*>& strips, const RstHeader& header,
                           uint32_t step, uint32_t overlap, const uint8_t* colour);
};
