// Memory running out inside the exports: the global allocation functions of
// this executable (which the library's allocations also reach) fail on
// request, and no exception may leave an export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "yarnstok.h"

namespace {

// The allocation (counted from 1) that fails next on this thread; 0: none.
thread_local long t_fail_at = 0;
thread_local long t_count = 0;

void* Allocate(std::size_t size, std::size_t align = 0) {
    if (t_fail_at != 0 && ++t_count == t_fail_at)
        return nullptr;
    if (size == 0)
        size = 1;
    if (align > alignof(std::max_align_t))
        return std::aligned_alloc(align, (size + align - 1) / align * align);
    return std::malloc(size);
}

void FailAllocation(long n) {
    t_count = 0;
    t_fail_at = n;
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = Allocate(size, std::size_t(a)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return operator new(size, a);
}
// Every block of this executable comes from malloc (through Allocate), so
// free is the match of every new here; g++ 12 at -O2 sees a new expression
// and the free inlined into its delete and takes them for a mismatch.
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
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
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
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic pop
#endif

namespace {

TEST(NoMemory, CreateGivesNullAtEveryFailingAllocation) {
    // The container and then its place among the live handles.
    for (long n = 1; n <= 3; ++n) {
        FailAllocation(n);
        AbifData* d = ABIFData_Create();
        const long used = t_count;
        FailAllocation(0);
        if (d == nullptr)
            continue;
        EXPECT_LT(used, n) << "made without the failing allocation";
        ABIFData_Delete(d);
    }
    FailAllocation(1);
    EXPECT_EQ(ABIFData_Create(), nullptr);
    FailAllocation(0);
}

TEST(NoMemory, AddReportsNoMemoryAndKeepsTheRecordsBefore) {
    AbifData* d = ABIFData_Create();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(ABIFData_SetLimit_Fax(d, -1), ABIF_OK);
    std::vector<CAbifFaxData> records(100);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].number = uint16_t(i + 1);
    ASSERT_EQ(ABIFData_Add_Fax(d, 1, records.data()), ABIF_OK);
    FailAllocation(1); // the next growth of the list
    EXPECT_EQ(ABIFData_Add_Fax(d, 100, records.data()), ABIF_ERR_NO_MEMORY);
    FailAllocation(0);
    const int32_t count = ABIFData_GetCount_Fax(d);
    EXPECT_GE(count, 1);
    CAbifFaxData out;
    ASSERT_EQ(ABIFData_GetAt_Fax(d, 0, &out), ABIF_OK);
    EXPECT_EQ(out.number, 1);
    EXPECT_EQ(ABIFData_Add_Fax(d, 100, records.data()), ABIF_OK) << "usable afterwards";
    ABIFData_Delete(d);
}

} // namespace
