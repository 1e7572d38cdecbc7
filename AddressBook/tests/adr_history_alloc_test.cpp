// Memory running out while an edit begins: BeginEdit answers 0 and the
// history is as it was; while a save folds the older snapshots: the step is
// committed and no half-folded snapshot is left to undo to. Every allocation
// of the call is failed in turn through a replaced operator new, which is
// idle outside that call.
#include <gtest/gtest.h>

#include <new>

#include "AddressBook/model/adr_history.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/allocator/failing_allocator.h"

namespace {
// -1: idle; otherwise the number of allocations that still succeed.
long g_allocations_left = -1;

bool CountDown(std::size_t, bool) {
    if (g_allocations_left == 0) {
        g_allocations_left = -1;
        return true;
    }
    if (g_allocations_left > 0)
        --g_allocations_left;
    return false;
}

const kv::test::ScopedAllocationFilter g_count_down(&CountDown);
} // namespace

namespace {

TEST(AdrHistoryAllocation, AFailedBeginEditLeavesNothingBehind) {
    CAdrHistory h;
    ASSERT_EQ(h.BeginEdit(), 1);
    for (uint16_t id = 1; id <= 5; ++id) {
        CAdrMemberKvoFax f = adr_test::Fax(id, u"a fax number longer than the small-string buffer");
        h.SetFaxMember(&f);
        CAdrMemberPcFax p = adr_test::PcFax(id);
        h.SetPcFaxMember(&p);
    }
    CAdrMemberKvoServer s = adr_test::Server(1);
    CAdrShareData share = adr_test::Share(1);
    h.SetServerMember(&s, &share);
    CAdrGroupKvoFax g = adr_test::FaxGroup(1, {1, 2, 3});
    h.SetFaxGroup(&g);
    ASSERT_EQ(h.EndEdit(nullptr), 1);
    const std::string book = adr_test::Describe(*h.GetCurrentSnapshot(), true);

    int failures = 0;
    for (long k = 0;; ++k) {
        g_allocations_left = k;
        const int32_t r = h.BeginEdit();
        const bool failed = g_allocations_left == -1 && r == 0;
        const bool reached = g_allocations_left == -1;
        g_allocations_left = -1;
        if (!reached) {
            // Every allocation succeeded: the edit is open.
            ASSERT_EQ(r, 1);
            ASSERT_TRUE(h.IsEditing());
            EXPECT_EQ(h.EndEdit(nullptr), 0);
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(k));
        ASSERT_TRUE(failed) << "BeginEdit succeeded although allocation " << k << " failed";
        ++failures;
        EXPECT_FALSE(h.IsEditing());
        EXPECT_EQ(h.GetWorkingData(), nullptr);
        EXPECT_EQ(h.GetWorkingTable(), nullptr);
        EXPECT_EQ(h.GetSnapshotCount(), 1u);
        EXPECT_EQ(adr_test::Describe(*h.GetCurrentSnapshot(), true), book);
    }
    EXPECT_GT(failures, 10) << "every long text and every kind's table is an allocation";

    // The history works as before.
    ASSERT_EQ(h.BeginEdit(), 1);
    h.DeleteRecord(adr::kFax, 1);
    EXPECT_EQ(h.EndEdit(nullptr), 1);
    EXPECT_EQ(h.GetSnapshotCount(), 2u);
}

TEST(AdrHistoryAllocation, AFoldWithoutMemoryKeepsOnlyTheSavedBook) {
    int failures = 0;
    for (long k = 0;; ++k) {
        CAdrHistory h;
        for (uint16_t id = 1; id <= 4; ++id) {
            ASSERT_EQ(h.BeginEdit(), 1);
            CAdrMemberPcFax p = adr_test::PcFax(id);
            p.m_strNote = u"a note longer than the small-string buffer";
            h.SetPcFaxMember(&p);
            CAdrMemberKvoFax f = adr_test::Fax(id);
            h.SetFaxMember(&f);
            ASSERT_EQ(h.EndEdit(nullptr), 1);
        }
        CAdrData saved;
        h.GetCurrentData(&saved);
        // The PC-fax book saved: every older snapshot takes it, one record
        // after the other, unless memory runs out.
        ASSERT_EQ(h.BeginEdit(), 1);
        ASSERT_EQ(h.ReplaceKinds(2, &saved, 2), 1);
        h.SetSyncKind(CAdrHistory::kSyncPcFax);

        g_allocations_left = k;
        const int32_t r = h.EndEdit(nullptr);
        const bool reached = g_allocations_left == -1;
        g_allocations_left = -1;
        ASSERT_EQ(r, 1);
        EXPECT_EQ(adr_test::Describe(*h.GetCurrentSnapshot(), true), "F1* F2* F3* F4* P1 P2 P3 P4");
        if (!reached) {
            EXPECT_EQ(h.GetSnapshotCount(), 4u);
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(k));
        ++failures;
        EXPECT_EQ(h.GetSnapshotCount(), 1u);
        EXPECT_EQ(h.GetCurrentIndex(), 0);
    }
    EXPECT_GT(failures, 3);
}

} // namespace
