// The page buffers of the quarter turns: page buffers (core/page_memory.h),
// so that the pages of a job, turned one after the other in one size, take
// the last page's buffers again instead of mapping a page afresh, which cost
// as much as the turn itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/core/page_memory.h"

using RstTurnBuffer = RstPageArray<uint8_t>;

// `bytes` bytes (at least 1), uninitialised; null when memory is short.
inline RstTurnBuffer rst_turn_allocate(size_t bytes) {
    return rst_page_array<uint8_t>(bytes);
}
