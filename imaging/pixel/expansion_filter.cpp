#include "imaging/pixel/expansion_filter.h"

#include <algorithm>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstExpansionFilter* RstExpansionFilter::create(RstRoot* input, const RstFilterWindow* window,
                                               const uint8_t* fill, uint8_t match, uint8_t value) {
    const char* where = "RstExpansionFilter::create()";
    RstInputGuard guard(input);
    const bool window_ok = window && window->width >= 2 && window->height >= 2 &&
                           window->anchor_x < window->width && window->anchor_y < window->height;
    if (!rst_require_reader(input, where, window_ok)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (!rst_filter_input_ok(h, 1) || h.sample_format != RST_SAMPLE_UINT || h.width < 0 ||
        h.height < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstExpansionFilter(input, *window, fill, match, value),
                          guard);
}

int RstExpansionFilter::read(uint8_t* line) {
    if (delivered_ >= height_ || !advance()) {
        return 0;
    }
    const RstFilterWindow& w = window();
    // Window column j of the rows is image column j - anchor_x; output x
    // covers columns x ... x + width - 1, so it takes the value exactly when
    // one of them holds the match. The count of matching columns slides
    // along the row, and nothing is written past the line.
    const size_t columns = size_t(width_) + w.width - 1;
    try {
        column_match_.assign(columns, 0);
        window_match_.resize(width_);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstFilter::RstFilter()");
        return 0;
    }
    uint8_t* const* r = rows();
    uint8_t* __restrict column = column_match_.data();
    const uint8_t match = match_;
    for (uint32_t k = 0; k < w.height; ++k) {
        const uint8_t* __restrict row = r[k];
        for (size_t j = 0; j < columns; ++j) {
            column[j] |= uint8_t(row[j] == match);
        }
    }
    const uint8_t* centre = r[w.anchor_y] + w.anchor_x;
    if (w.width <= kNarrow) {
        // A narrow window: the columns of every output pixel are ORed
        // whole, a pass a column, which vectorises.
        uint8_t* __restrict any = window_match_.data();
        std::copy_n(column, width_, any);
        for (uint32_t j = 1; j < w.width; ++j) {
            for (uint32_t x = 0; x < width_; ++x) {
                any[x] |= column[x + j];
            }
        }
        const uint8_t value = value_;
        for (uint32_t x = 0; x < width_; ++x) {
            line[x] = any[x] ? value : centre[x];
        }
        ++delivered_;
        return int(width_);
    }
    uint32_t inside = 0;
    for (uint32_t j = 0; j + 1 < w.width; ++j) {
        inside += column[j];
    }
    for (uint32_t x = 0; x < width_; ++x) {
        inside += column[x + w.width - 1];
        line[x] = inside ? value_ : centre[x];
        inside -= column[x];
    }
    ++delivered_;
    return int(width_);
}
