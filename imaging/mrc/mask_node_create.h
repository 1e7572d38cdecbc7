// The create of the mask nodes of the layer makers (thinning, gap middles,
// widening): one input of raw 8-bit one-sample lines.
#pragma once

#include "imaging/core/create.h"
#include "imaging/core/header.h"
#include "imaging/core/status.h"
#include "imaging/pixel/filter.h"

// `make` builds the node over `input` once the input is taken; no input -2,
// another input -3, both with the text `where`.
template <class Make>
auto rst_create_over_mask(RstRoot* input, const char* where, Make make) -> decltype(make()) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    if (!rst_filter_input_ok(RstHeader(*input), 1)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(make(), guard);
}
