/*
 * Replaces the program's global operator new and delete, so that allocations made through them
 * pass one process-wide filter before they reach malloc or aligned_alloc. The throwing forms turn
 * a null result into std::bad_alloc, the nothrow forms hand it to their caller, and the delete
 * forms all end in free.
 */
#include "tests/support/allocator/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace kv::test {
namespace {

// Constant-initialized, so allocations by static constructors already find a null filter here. It
// is atomic because other threads may allocate while a test swaps it.
std::atomic<AllocationFilter> g_filter{nullptr};

void* allocate(std::size_t size, std::size_t align, bool nothrow) noexcept {
    // The pointer is loaded once, so a swap between the check and the call cannot turn it null.
    // The filter sees the size as requested, before the adjustments below.
    if (AllocationFilter f = g_filter.load(std::memory_order_acquire); f && f(size, nothrow)) {
        return nullptr;
    }
    // malloc(0) may answer null, which would pass for a failed allocation.
    if (size == 0) {
        size = 1;
    }
    if (align > alignof(std::max_align_t)) {
        // aligned_alloc expects a multiple of the alignment: 100 bytes aligned to 64 become 128.
        // Plain new passes 0 as alignment and goes to malloc.
        return std::aligned_alloc(align, (size + align - 1) / align * align);
    }
    return std::malloc(size);
}

void* allocate_or_throw(std::size_t size, std::size_t align = 0) {
    if (void* p = allocate(size, align, false)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

// Swapping in one step returns exactly the filter that was replaced, which ScopedAllocationFilter
// restores later.
AllocationFilter set_allocation_filter(AllocationFilter filter) noexcept {
    return g_filter.exchange(filter, std::memory_order_acq_rel);
}

} // namespace kv::test

using kv::test::allocate;
using kv::test::allocate_or_throw;

void* operator new(std::size_t n) {
    return allocate_or_throw(n);
}
void* operator new[](std::size_t n) {
    return allocate_or_throw(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, 0, true);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, 0, true);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate_or_throw(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate_or_throw(n, std::size_t(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, std::size_t(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, std::size_t(a), true);
}

// Every block comes from malloc or aligned_alloc, so free is the match of
// every new here; g++ 12 at -O2 sees a new expression and the free inlined
// into its delete and takes them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// free needs just the pointer, so the size and alignment arguments of these forms go unused.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic pop
#endif
