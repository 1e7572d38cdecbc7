// Memory running out inside the exports: the global allocation functions of
// this executable (which the library's allocations also reach) fail on
// request, and no exception may leave an export.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "tests/support/allocator/failing_allocator.h"
#include "yarnstok.h"

namespace {

// The allocation (counted from 1) that fails next on this thread; 0: none.
thread_local long t_fail_at = 0;
thread_local long t_count = 0;

bool CountedFailure(std::size_t, bool) {
    return t_fail_at != 0 && ++t_count == t_fail_at;
}

const kv::test::ScopedAllocationFilter g_counted_failures(&CountedFailure);

void FailAllocation(long n) {
    t_count = 0;
    t_fail_at = n;
}

} // namespace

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
