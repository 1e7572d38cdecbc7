// The page buffers of the quarter turns. A page is tens of megabytes, filled
// once and read across its rows: taken in 4 KiB pages it costs a fault per
// page on the first write and an address translation per row on every
// column read. Where the system gives transparent huge pages on request, a
// page-sized buffer asks for them (advice only: refused, it is the same
// memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct RstTurnBufferFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using RstTurnBuffer = std::unique_ptr<uint8_t[], RstTurnBufferFree>;

// `bytes` bytes (at least 1), uninitialised; null when memory is short.
RstTurnBuffer rst_turn_allocate(size_t bytes);
