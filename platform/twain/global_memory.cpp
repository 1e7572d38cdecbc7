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
//
// They are mapped for themselves and unmapped when freed, never taken from
// the heap: the pages of a batch come one after another, each freed before
// the next is read, and a block given back to the heap is not found again
// whole once small blocks have been put after it and into it (an aligned one
// asks for more than its size besides), so that every page would take memory
// of its own and a batch would hold two pages or more.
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
    size_t mapped; // the bytes mapped for a page-sized block, else 0
};

// `bytes` (a whole number of huge pages) mapped on a huge page; null when
// the memory cannot be had.
void* MapHugeBlock(size_t bytes) {
    // Mapped with a huge page to spare, then cut to the huge pages inside.
    const size_t span = bytes + kHugePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const size_t after = start + span - (aligned + bytes); after > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), after);
    void* block = reinterpret_cast<void*>(aligned);
    // Advice only: where it is refused, the block is the same memory.
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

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
    const size_t mapped = whole >= kHugeBlock ? RoundUp(whole, kHugePage) : 0;
    void* raw = mapped > 0 ? MapHugeBlock(mapped) : std::malloc(whole);
    if (raw == nullptr)
        return nullptr;
    auto* h = new (raw) BlockHeader{kLiveMagic, flags, bytes, {0}, mapped};
    // Mapped memory comes cleared.
    if ((flags & GMEM_ZEROINIT) != 0 && mapped == 0)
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
    const size_t mapped = h->mapped;
    h->magic = 0;
    h->~BlockHeader();
    if (mapped > 0)
        ::munmap(h, mapped);
    else
        std::free(h);
    return nullptr;
}

size_t GlobalSize(HGLOBAL mem) {
    BlockHeader* h = Live(mem);
    return h ? h->size : 0;
}
