// Buffers the size of a page or of a strip: a page of Lab pixels is tens of
// megabytes, a strip's label raster a few, each written once and dropped
// when its node ends. Taken afresh from the system, every 4 KiB of such a
// buffer costs a trap and a cleared page at its first write, which made up
// a third of a mixed-raster split. The pages and strips of a job come one
// after the other in the same few sizes, so a large buffer goes back to a
// keeper of the process when it is dropped and the next request of about
// its size takes it again. The keeper holds a bounded amount; the oldest
// buffers go first when it is full.
//
// A buffer taken fresh and large is mapped whole at once where the system
// can (advice only: refused, it is the same memory, mapped as it is
// written). Transparent huge pages are not asked for: where memory is short
// of free huge pages, the system compacts memory for them while the page
// waits, which costs more than the traps it saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// `bytes` bytes or more, uninitialised; null when memory is short. The
// bytes the buffer holds are put in `bytes`.
void* rst_page_memory_take(size_t& bytes);
// A buffer of rst_page_memory_take back: kept, or freed. `bytes` is what
// was asked for it or what it holds.
void rst_page_memory_give(void* p, size_t bytes);

struct RstPageMemoryFree {
    size_t bytes = 0; // what the buffer holds
    void operator()(void* p) const { rst_page_memory_give(p, bytes); }
};
template <class T> using RstPageArray = std::unique_ptr<T[], RstPageMemoryFree>;

// Room for `count` values (at least one), uninitialised; null when memory
// is short or the size does not fit.
template <class T> RstPageArray<T> rst_page_array(size_t count) {
    static_assert(std::is_trivial_v<T>, "page arrays hold plain values");
    if (count > SIZE_MAX / sizeof(T)) {
        return RstPageArray<T>(nullptr, RstPageMemoryFree{});
    }
    size_t bytes = (count > 0 ? count : 1) * sizeof(T);
    void* p = rst_page_memory_take(bytes);
    return RstPageArray<T>(static_cast<T*>(p), RstPageMemoryFree{p ? bytes : 0});
}

// The keeper as a container's allocator: std::vector<T, RstPageAllocator<T>>
// grows into kept buffers. Throws std::bad_alloc as std::allocator does.
template <class T> struct RstPageAllocator {
    using value_type = T;
    RstPageAllocator() = default;
    template <class U> RstPageAllocator(const RstPageAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) {
            throw std::bad_alloc();
        }
        size_t bytes = (n > 0 ? n : 1) * sizeof(T);
        void* p = rst_page_memory_take(bytes);
        if (!p) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        rst_page_memory_give(p, (n > 0 ? n : 1) * sizeof(T));
    }

    template <class U> bool operator==(const RstPageAllocator<U>&) const noexcept { return true; }
};
