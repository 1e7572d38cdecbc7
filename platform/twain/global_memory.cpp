#include "platform/twain/global_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kLiveMagic = 0x4b56474du; // "KVGM"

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
