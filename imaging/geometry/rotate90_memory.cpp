#include "imaging/geometry/rotate90_memory.h"

#include <sys/mman.h>

namespace {

constexpr size_t kPage = 4096;
// Smaller buffers are few pages, or taken from memory already mapped.
constexpr size_t kMapWhole = size_t{4} << 20;

} // namespace

RstTurnBuffer rst_turn_allocate(size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (bytes < kMapWhole) {
        return RstTurnBuffer(static_cast<uint8_t*>(std::malloc(bytes)));
    }
    if (bytes > SIZE_MAX - kPage) {
        return nullptr;
    }
    // The advice wants whole pages.
    const size_t whole = (bytes + kPage - 1) / kPage * kPage;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kPage, whole));
#ifdef MADV_POPULATE_WRITE
    if (p) {
        ::madvise(p, whole, MADV_POPULATE_WRITE);
    }
#endif
    return RstTurnBuffer(p);
}
