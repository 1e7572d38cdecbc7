// The page buffers of the quarter turns. A page is tens of megabytes, filled
// once: taken fault by fault, its first write costs a trap for every 4 KiB
// of it. A page-sized buffer asks the system to map it whole at once where
// the system can (advice only: refused, it is the same memory, mapped as it
// is written). Transparent huge pages are not asked for: where memory is
// short of free huge pages, the system compacts memory for them while the
// page waits, which costs more than the traps it saves.
//
// The pages of one job are turned one after the other and are all of one
// size, and mapping a page buffer afresh costs as much as the turn itself:
// the last turn's page-sized buffers (two at most) stay with the process for
// the next page of the same size, and go when a page of another size comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct RstTurnBufferFree {
    size_t bytes = 0; // a page-sized buffer's size (0: a small buffer)
    void operator()(uint8_t* p) const;
};
using RstTurnBuffer = std::unique_ptr<uint8_t[], RstTurnBufferFree>;

// `bytes` bytes (at least 1), uninitialised; null when memory is short.
RstTurnBuffer rst_turn_allocate(size_t bytes);
