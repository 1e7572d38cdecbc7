#include "imaging/core/page_memory.h"

#include <sys/mman.h>

#include <mutex>
#include <vector>

namespace {

constexpr size_t kPage = 4096;
// Large buffers start on a page of their own (the mapping advice wants whole
// pages); whether a buffer is large goes by what was asked for it, which
// also tells the delete that matches its new.
constexpr std::align_val_t kAlign{kPage};
// Smaller buffers come from memory the allocator has already mapped.
constexpr size_t kKeepFrom = size_t{256} << 10;
// Smaller fresh buffers are few pages: mapping them whole gains little.
constexpr size_t kMapWhole = size_t{4} << 20;
// What the keeper holds at most: the buffers of a letter page's split at
// 600 dpi, or of two quarter turns of it.
constexpr size_t kKeptBytes = size_t{384} << 20;
constexpr size_t kKeptBuffers = 64;

struct Kept {
    void* p;
    size_t bytes;
};

struct Keeper {
    Keeper() { kept.reserve(kKeptBuffers); }

    std::mutex mutex;
    std::vector<Kept> kept; // oldest first, never more than kKeptBuffers
    size_t bytes = 0;
};

// Never destroyed: buffers of objects that outlive the others at exit still
// come back to it.
Keeper& keeper() {
    static Keeper* k = new Keeper;
    return *k;
}

} // namespace

void* rst_page_memory_take(size_t& bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (bytes < kKeepFrom) {
        return ::operator new(bytes, std::nothrow);
    }
    if (bytes > SIZE_MAX - kPage) {
        return nullptr;
    }
    const size_t whole = (bytes + kPage - 1) / kPage * kPage;
    {
        Keeper& k = keeper();
        std::lock_guard<std::mutex> lock(k.mutex);
        // The smallest kept buffer that holds the request without wasting
        // more than half of it again; of equal ones the last given back,
        // whose bytes the caches may still hold.
        size_t best = k.kept.size();
        for (size_t i = k.kept.size(); i-- > 0;) {
            const size_t held = k.kept[i].bytes;
            if (held >= whole && held - whole <= whole / 2 &&
                (best == k.kept.size() || held < k.kept[best].bytes)) {
                best = i;
            }
        }
        if (best < k.kept.size()) {
            const Kept taken = k.kept[best];
            k.kept.erase(k.kept.begin() + std::ptrdiff_t(best));
            k.bytes -= taken.bytes;
            bytes = taken.bytes;
            return taken.p;
        }
    }
    void* p = ::operator new(whole, kAlign, std::nothrow);
#ifdef MADV_POPULATE_WRITE
    if (p && whole >= kMapWhole) {
        ::madvise(p, whole, MADV_POPULATE_WRITE);
    }
#endif
    if (p) {
        bytes = whole;
    }
    return p;
}

void rst_page_memory_give(void* p, size_t bytes) {
    if (!p) {
        return;
    }
    if (bytes < kKeepFrom) {
        ::operator delete(p);
        return;
    }
    if (bytes > kKeptBytes) {
        ::operator delete(p, kAlign);
        return;
    }
    Keeper& k = keeper();
    std::lock_guard<std::mutex> lock(k.mutex);
    size_t oldest = 0;
    while (oldest < k.kept.size() &&
           (k.bytes + bytes > kKeptBytes || k.kept.size() - oldest >= kKeptBuffers)) {
        ::operator delete(k.kept[oldest].p, kAlign);
        k.bytes -= k.kept[oldest].bytes;
        ++oldest;
    }
    k.kept.erase(k.kept.begin(), k.kept.begin() + std::ptrdiff_t(oldest));
    // Within the room reserved at the start: no allocation here.
    k.kept.push_back({p, bytes});
    k.bytes += bytes;
}
