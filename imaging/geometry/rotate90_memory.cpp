#include "imaging/geometry/rotate90_memory.h"

#include <sys/mman.h>

#include <array>
#include <mutex>

namespace {

constexpr size_t kPage = 4096;
// Smaller buffers are few pages, or taken from memory already mapped.
constexpr size_t kMapWhole = size_t{4} << 20;

// The page buffers of the last turn (a block-wise turn holds two), kept for
// the next page of the job.
struct Kept {
    uint8_t* p = nullptr;
    size_t bytes = 0;
};
std::mutex g_kept_mutex;
std::array<Kept, 2> g_kept;

} // namespace

void RstTurnBufferFree::operator()(uint8_t* p) const {
    if (p != nullptr && bytes != 0) {
        std::lock_guard<std::mutex> lock(g_kept_mutex);
        for (Kept& k : g_kept) {
            if (k.p == nullptr) {
                k = {p, bytes};
                return;
            }
        }
    }
    std::free(p);
}

RstTurnBuffer rst_turn_allocate(size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (bytes < kMapWhole) {
        return RstTurnBuffer(static_cast<uint8_t*>(std::malloc(bytes)), RstTurnBufferFree{});
    }
    if (bytes > SIZE_MAX - kPage) {
        return RstTurnBuffer(nullptr, RstTurnBufferFree{});
    }
    // The advice wants whole pages.
    const size_t whole = (bytes + kPage - 1) / kPage * kPage;
    {
        std::lock_guard<std::mutex> lock(g_kept_mutex);
        for (Kept& k : g_kept) {
            if (k.p != nullptr && k.bytes == whole) {
                uint8_t* p = k.p;
                k = {};
                return RstTurnBuffer(p, RstTurnBufferFree{whole});
            }
        }
        // Pages of another size: the kept ones would only hold memory.
        for (Kept& k : g_kept) {
            std::free(k.p);
            k = {};
        }
    }
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kPage, whole));
#ifdef MADV_POPULATE_WRITE
    if (p) {
        ::madvise(p, whole, MADV_POPULATE_WRITE);
    }
#endif
    return RstTurnBuffer(p, RstTurnBufferFree{whole});
}
