#include "platform/twain/global_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kLiveMagic = 0x4b56474du; // "KVGM"

// A scanned page's block is tens of megabytes, written once from start to
// end. Taken in 4 KiB pages it costs a fault per page (thousands per page,
// each a trap that a virtual machine's host may have to serve as well);
// transparent huge pages, where the system has them on request, take it in
// 2 MiB steps. Only whole huge pages inside the block are advised, so
// nothing outside it changes.
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

void AdviseHugePages(void* memory, size_t bytes) {
    if (bytes < 2 * kHugePage)
        return;
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    // Advice only: where it is refused, the block is the same memory.
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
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
    void* raw = std::malloc(sizeof(BlockHeader) + (bytes ? bytes : 1));
    if (raw == nullptr)
        return nullptr;
    auto* h = new (raw) BlockHeader{kLiveMagic, flags, bytes, {0}};
    AdviseHugePages(h + 1, bytes);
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
