#include "imaging/geometry/rotate90_memory.h"

#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below two huge pages the advice gains nothing worth a rounded-up block.
constexpr size_t kHugeBlock = 2 * kHugePage;

} // namespace

RstTurnBuffer rst_turn_allocate(size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (bytes < kHugeBlock) {
        return RstTurnBuffer(static_cast<uint8_t*>(std::malloc(bytes)));
    }
    if (bytes > SIZE_MAX - kHugePage) {
        return nullptr;
    }
    const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, whole));
    if (p) {
        ::madvise(p, whole, MADV_HUGEPAGE);
    }
    return RstTurnBuffer(p);
}
