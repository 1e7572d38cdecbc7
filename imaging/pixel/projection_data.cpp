/*
 * Sizes and zeroes the per-column and per-row counters; a repeated sizing keeps old counts, so a
 * reused object needs clear() before new counting.
 */
#include "imaging/pixel/projection_data.h"

#include <algorithm>
#include <new>

#include "imaging/core/status.h"

bool RstProjectionData::set_dimension(int32_t w, int32_t h) {
    width = uint32_t(w);
    height = uint32_t(h);
    // A negative size would become a huge size_t in resize(), so it is refused first and reported
    // like a failed allocation.
    bool sized = w >= 0 && h >= 0;
    if (sized) {
        try {
            columns.resize(size_t(w), 0);
            rows.resize(size_t(h), 0);
        } catch (const std::bad_alloc&) {
            sized = false;
        } catch (const std::length_error&) {
            sized = false;
        }
    }
    if (!sized) {
        rst_report(RST_E_NOMEM, "RstProjectionData::set_dimension()");
        return false;
    }
    return true;
}

void RstProjectionData::clear() {
    // After a failed sizing the vectors may be shorter than the stored size.
    std::fill_n(columns.begin(), std::min<size_t>(width, columns.size()), 0u);
    std::fill_n(rows.begin(), std::min<size_t>(height, rows.size()), 0u);
}
