#include "platform/twain/global_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kLiveMagic = 0x4b56474du; // "KVGM"

// A scanned page's block is megabytes, written once from start to end.
// Taken in 4 KiB pages it costs a fault per page (thousands per page, each a
// trap that a virtual machine's host may have to serve as well); transparent
// huge pages, where the system has them on request, take it in 2 MiB steps.
// Such blocks start on a huge page and end on one (the little they grow by is
// never touched but in the last huge page), so the advice covers them whole
// and nothing outside them.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeBlock = 2 * kHugePage;

size_t RoundUp(size_t n, size_t step) {
    return (n + step - 1) / step * step;
}

struct alignas(16) BlockHeader {
    uint32_t magic;
    uint32_t flags;
    size_t size;
    std::atomic<int> locks;
};

BlockHeader* Live(HGLOBAL mem) {
    if (mem == nullptr)
        return nullptr;
    auto* h = static_cast<BlockHeader*>(mem);
    return h->magic == kLiveMagic ? h : nullptr;
}

} // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
    constexpr size_t kLimit = size_t{1} << 40;
    if (bytes > kLimit)
        return nullptr;
    const size_t whole = sizeof(BlockHeader) + (bytes ? bytes : 1);
    const bool huge = whole >= kHugeBlock;
    void* raw =
        huge ? std::aligned_alloc(kHugePage, RoundUp(whole, kHugePage)) : std::malloc(whole);
    if (raw == nullptr)
        return nullptr;
    // Advice only: where it is refused, the block is the same memory.
    if (huge)
        ::madvise(raw, RoundUp(whole, kHugePage), MADV_HUGEPAGE);
    auto* h = new (raw) BlockHeader{kLiveMagic, flags, bytes, {0}};
    if (flags & GMEM_ZEROINIT)
        std::memset(static_cast<void*>(h + 1), 0, bytes);
    return h;
}

void* GlobalLock(HGLOBAL mem) {
    BlockHeader* h = Live(mem);
    if (h == nullptr)
        return nullptr;
    ++h->locks;
    return h + 1;
}

int GlobalUnlock(HGLOBAL mem) {
    BlockHeader* h = Live(mem);
    if (h == nullptr)
        return 0;
    int before = h->locks.load();
    while (before > 0 && !h->locks.compare_exchange_weak(before, before - 1)) {
    }
    return before > 1 ? 1 : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    BlockHeader* h = Live(mem);
    if (h == nullptr)
        return mem;
    h->magic = 0;
    h->~BlockHeader();
    std::free(h);
    return nullptr;
}

size_t GlobalSize(HGLOBAL mem) {
    BlockHeader* h = Live(mem);
    return h ? h->size : 0;
}
