// Address groups: id and member limits, copies, equality and changed members.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "AddressBook/model/adr_group.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/adr_string_source.h"

namespace {

// A rejected id throws and must leave the old one in place. The limits differ per kind, so the
// cases sit on both sides of each edge: fax takes 6 and refuses 7, and it refuses 0 as well.
TEST(AdrGroup, SetIdLimitsPerKind) {
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<CAdrGroup>()> make;
        uint16_t id;
        bool accepted;
    };
    auto fax = [] { return std::make_unique<CAdrGroupKvoFax>(); };
    auto mail = [] { return std::make_unique<CAdrGroupKvoEmail>(); };
    auto pc = [] { return std::make_unique<CAdrGroupPcFax>(); };
    const Case cases[] = {
        {"fax", fax, 6, true},      {"fax", fax, 7, false},      {"fax", fax, 0, false},
        {"e-mail", mail, 10, true}, {"e-mail", mail, 11, false}, {"pc-fax", pc, 500, true},
        {"pc-fax", pc, 501, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.id));
        auto g = c.make();
        // A valid id first, so that a refused SetId has something to preserve; the check for 1
        // below would prove nothing on a fresh group.
        g->SetId(1);
        if (c.accepted) {
            g->SetId(c.id);
            EXPECT_EQ(g->GetId(), c.id);
        } else {
            EXPECT_THROW(g->SetId(c.id), int);
            EXPECT_EQ(g->GetId(), 1);
        }
    }
}

TEST(AdrGroup, AddMemberStopsAtTheKindsLimit) {
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<CAdrGroup>()> make;
        uint16_t limit;
    };
    const Case cases[] = {
        {"fax", [] { return std::make_unique<CAdrGroupKvoFax>(); }, 200},
        {"e-mail", [] { return std::make_unique<CAdrGroupKvoEmail>(); }, 10},
        {"pc-fax", [] { return std::make_unique<CAdrGroupPcFax>(); }, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto g = c.make();
        // Five ids more than the limit are offered. For e-mail these are 1 to 15, of which 1 to 10
        // are kept and the rest dropped without an exception.
        for (uint16_t id = 1; id <= c.limit + 5; ++id)
            g->AddMember(id);
        EXPECT_EQ(g->GetMemberCount(), c.limit);
        EXPECT_EQ(g->GetFreeMemberCount(), 0);
        EXPECT_FALSE(g->IsMember(uint16_t(c.limit + 1)));
        g->AddMember(1); // present: no change
        EXPECT_EQ(g->GetMemberCount(), c.limit);
    }
}

TEST(AdrGroup, FreeCountAndCountText) {
    kv::test::ScopedStringSource strings;
    CAdrGroupKvoFax g = adr_test::FaxGroup(1, {1, 2, 3});
    // Member 2 is already in the group, so the count stays 3 and the free count is 200 - 3 = 197.
    g.AddMember(2);
    EXPECT_EQ(g.GetFreeMemberCount(), 197);
    EXPECT_EQ(g.GetMemberCountText(), u"(3)");
    g.RemoveMember(99); // not a member
    EXPECT_EQ(g.GetMembers(), (std::vector<uint16_t>{1, 2, 3}));
    g.RemoveMember(2);
    EXPECT_EQ(g.GetMembers(), (std::vector<uint16_t>{1, 3}));
}

TEST(AdrGroup, CopyAndEqualityLeaveOutMembersOutsideTheEntryRange) {
    CAdrGroupKvoFax a = adr_test::FaxGroup(2, {1, 5});
    CAdrGroupKvoFax b = adr_test::FaxGroup(2, {1, 5, 201});
    // b has now been given 0 and 201 on top of 1 and 5. Neither may count in IsEqual, nor turn up
    // in a copy.
    b.AddMember(0);
    EXPECT_TRUE(a.IsEqual(&b));
    CAdrGroupKvoFax c(&b);
    EXPECT_EQ(c.GetMembers(), (std::vector<uint16_t>{1, 5}));
    // 5 lies inside the range, so losing it does make the groups differ.
    b.RemoveMember(5);
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_THROW(a.IsEqual(nullptr), int);
    EXPECT_THROW(a.Copy(nullptr), int);

    CAdrGroupKvoFax d = adr_test::FaxGroup(2, {1, 5});
    d.SetName(u"group");
    EXPECT_FALSE(a.IsEqual(&d)) << "names differ in case";
    d.SetName(a.GetName());
    // The change mark is no part of the content: with the name equal again, a differing mark alone
    // keeps the groups equal.
    d.m_nChangeMark = 1;
    EXPECT_TRUE(a.IsEqual(&d));
}

TEST(AdrGroup, PcFaxGroupCopiesTheUpdateTimeButDoesNotCompareIt) {
    CAdrGroupPcFax a = adr_test::PcFaxGroup(3, {1, 500});
    a.m_tUpdated = 10;
    a.m_nChangeMark = 1;
    CAdrGroupPcFax b(&a);
    EXPECT_EQ(b.m_tUpdated, 10);
    EXPECT_EQ(b.m_nChangeMark, 1);
    EXPECT_EQ(b.GetMembers(), (std::vector<uint16_t>{1, 500}));
    // Times 10 and 20 differ, yet the groups stay equal. The copy above did take the time over.
    b.m_tUpdated = 20;
    EXPECT_TRUE(a.IsEqual(&b));
    // Copy writes the set directly: the member limit does not apply.
    CAdrGroupPcFax full;
    full.SetId(1);
    for (uint16_t m = 1; m <= 30; ++m)
        full.AddMember(m);
    CAdrGroupPcFax copy(&full);
    EXPECT_EQ(copy.GetMemberCount(), 30);
}

TEST(AdrGroup, ChangedMembersAreTheSymmetricDifference) {
    CAdrGroupKvoFax a = adr_test::FaxGroup(1, {1, 2});
    CAdrGroupKvoFax b = adr_test::FaxGroup(1, {2, 3});
    // The 77 put in beforehand shows whether the call replaces the vector's content or appends to
    // it.
    std::vector<uint16_t> out{77};
    CAdrGroup::GetChangedMembers(&a, &b, out);
    EXPECT_EQ(out, (std::vector<uint16_t>{1, 3}));
    std::vector<uint16_t> untouched{77};
    // With a null group the call returns without touching the output, so a caller sees its old
    // content.
    CAdrGroup::GetChangedMembers(&a, nullptr, untouched);
    EXPECT_EQ(untouched, (std::vector<uint16_t>{77}));
    // out still holds 1 and 3 here; comparing a group with itself must empty it.
    CAdrGroup::GetChangedMembers(&a, &a, out);
    EXPECT_TRUE(out.empty());
}

} // namespace
