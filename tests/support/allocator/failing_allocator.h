// A test program that links kv_test_failing_allocator has its global
// allocation functions replaced by ones that ask a filter first, so a test
// can make any allocation fail: the n-th one, those of one size, those above a
// size. Idle (every allocation served by malloc) while no filter is set.
#pragma once

#include <cstddef>

namespace kv::test {

// Answers true when the allocation of `size` bytes is to fail; `nothrow` says
// that its caller takes a null answer (new (std::nothrow)) rather than
// std::bad_alloc. It runs inside operator new: it must not allocate.
using AllocationFilter = bool (*)(std::size_t size, bool nothrow);

// Sets the program's filter (nullptr: none) and answers the one before.
AllocationFilter set_allocation_filter(AllocationFilter filter) noexcept;

// Sets a filter for its own lifetime, so an assertion that ends a test early
// leaves the program's allocations alone.
class ScopedAllocationFilter {
public:
    explicit ScopedAllocationFilter(AllocationFilter filter) noexcept
        : before_(set_allocation_filter(filter)) {}
    ~ScopedAllocationFilter() { set_allocation_filter(before_); }
    ScopedAllocationFilter(const ScopedAllocationFilter&) = delete;
    ScopedAllocationFilter& operator=(const ScopedAllocationFilter&) = delete;

private:
    AllocationFilter before_;
};

} // namespace kv::test
