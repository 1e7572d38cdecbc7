// Whole books: stores, copy-outs, removal, copies between books, marks and
// free ids.
#include <gtest/gtest.h>

#include "AddressBook/model/adr_data.h"
#include "tests/support/adr/adr_book.h"

namespace {

using adr_test::Describe;

// The book stores a copy under the entry's id, and a second store under the same id replaces the
// first. The caller's object stays its own and may be changed or reused afterwards.
TEST(AdrData, StoringAnIdTwiceKeepsOneFreshCopy) {
    CAdrData book;
    CAdrMemberKvoFax f = adr_test::Fax(7, u"1");
    book.SetFaxMember(&f);
    f.m_strFaxNumber = u"2";
    book.SetFaxMember(&f);
    EXPECT_EQ(book.m_FaxMembers.GetCount(), 1u);
    const CAdrMemberKvoFax* stored = book.m_FaxMembers.Lookup(7);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &f);
    EXPECT_EQ(stored->m_strFaxNumber, u"2");
    // A null entry is refused by throwing an int, not by a return value.
    EXPECT_THROW(book.SetFaxMember(nullptr), int);
}

// The answers are 0 for copied, 2 for no object to copy into and 4 for an id that is not in the
// book. On 4 the caller's object keeps its old contents, here id 3 and "keep".
TEST(AdrData, CopyOutsAnswerMissingAndNoObject) {
    CAdrData book;
    CAdrMemberKvoFax f = adr_test::Fax(7);
    book.SetFaxMember(&f);
    CAdrMemberKvoFax out = adr_test::Fax(3, u"keep");
    EXPECT_EQ(book.GetFaxMember(8, &out), 4);
    EXPECT_EQ(out.GetId(), 3);
    EXPECT_EQ(out.m_strFaxNumber, u"keep");
    // Id 7 exists, so the 2 comes from the missing object alone.
    EXPECT_EQ(book.GetFaxMember(7, nullptr), 2);
    EXPECT_EQ(book.GetFaxMember(7, &out), 0);
    EXPECT_EQ(out.GetId(), 7);
    CAdrGroupKvoEmail g;
    EXPECT_EQ(book.GetEmailGroup(1, &g), 4);
}

// Share data is filed under the server entry's id, and its own server id is rewritten to match: 9
// goes in and 5 comes out. Entry and share data are removed together.
TEST(AdrData, ServerEntriesCarryTheirShareDataUnderTheirId) {
    CAdrData book;
    CAdrMemberKvoServer s = adr_test::Server(5);
    CAdrShareData d = adr_test::Share(9); // any non-zero server id
    book.SetServerMember(&s, &d);
    ASSERT_NE(book.m_ShareData.Lookup(5), nullptr);
    EXPECT_EQ(book.m_ShareData.Lookup(5)->m_nServerId, 5);
    CAdrMemberKvoServer out;
    CAdrShareData share_out;
    EXPECT_EQ(book.GetServerMember(5, &out, &share_out), 0);
    EXPECT_EQ(share_out.m_nServerId, 5);
    // Share data without a server id removes the entry's share data.
    CAdrShareData none;
    // A default share record has server id 0, which here means no share data. The server entry
    // itself stays.
    book.SetServerMember(&s, &none);
    EXPECT_EQ(book.m_ShareData.Lookup(5), nullptr);
    book.SetServerMember(&s, &d);
    book.RemoveRecord(adr::kServer, 5);
    EXPECT_EQ(Describe(book), "");
    EXPECT_EQ(book.m_ShareData.GetCount(), 0u);
}

TEST(AdrData, ClearKindAndRemoveRecordLeaveTheRest) {
    CAdrData book;
    CAdrMemberKvoFax f = adr_test::Fax(1);
    CAdrGroupKvoFax g = adr_test::FaxGroup(2, {1});
    CAdrSubComm texts;
    texts.m_strSubject = u"S";
    book.SetFaxMember(&f);
    book.SetFaxGroup(&g);
    book.SetSubComm(&texts);
    // Neither call removes anything: the mail texts are not cleared through ClearKind, and 0x0400
    // is no record kind.
    book.ClearKind(adr::kSubComm);
    book.ClearKind(0x0400);
    EXPECT_EQ(Describe(book), "F1 G2[1] sub=S");
    // Removing a member does not touch the groups that list it, so group 2 still names id 1
    // afterwards.
    book.RemoveRecord(adr::kFax, 1);
    EXPECT_EQ(Describe(book), "G2[1] sub=S") << "groups keep the id";
    book.ClearKind(adr::kFaxGroup);
    EXPECT_EQ(Describe(book), "sub=S");
}

// The look-ups by kind answer for every record kind and for nothing else.
TEST(AdrData, LookupsByKindCoverEveryKind) {
    // Every record has the id 3, so only the kind can pick the right one. A look-up in the wrong
    // map would show in the copied text or in the mark.
    CAdrData source;
    CAdrMemberKvoFax f = adr_test::Fax(3);
    CAdrMemberKvoEmail e = adr_test::Email(3);
    CAdrMemberKvoServer s = adr_test::Server(3);
    CAdrShareData d = adr_test::Share(3);
    CAdrMemberPcFax p = adr_test::PcFax(3);
    CAdrGroupKvoFax g = adr_test::FaxGroup(3, {1});
    CAdrGroupKvoEmail h;
    h.SetId(3);
    CAdrGroupPcFax q = adr_test::PcFaxGroup(3, {1});
    // Two different marks, set before storing because the book keeps copies. The other records
    // stay at 0.
    f.m_nChangeMark = 1;
    q.m_nChangeMark = 7;
    source.SetFaxMember(&f);
    source.SetEmailMember(&e);
    source.SetServerMember(&s, &d);
    source.SetPcFaxMember(&p);
    source.SetFaxGroup(&g);
    source.SetEmailGroup(&h);
    source.SetPcFaxGroup(&q);
    const struct {
        AdrKind kind;
        const char* copied;
        int32_t mark;
    } cases[] = {
        {adr::kFax, "F3", 1},           {adr::kEmail, "E3", 0},       {adr::kServer, "S3", 0},
        {adr::kPcFax, "P3", 0},         {adr::kFaxGroup, "G3[1]", 0}, {adr::kEmailGroup, "H3[]", 0},
        {adr::kPcFaxGroup, "Q3[1]", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied);
        EXPECT_TRUE(source.Contains(c.kind, 3));
        EXPECT_FALSE(source.Contains(c.kind, 4));
        EXPECT_EQ(source.GetChangeMark(c.kind, 3), c.mark);
        CAdrData target;
        // A server entry comes without its share data, and drops the target's.
        const CAdrShareData old = adr_test::Share(3, u"old");
        // Planted for every kind, although only the server copy may remove it. The last check in
        // the loop proves that copying another kind with the same id leaves share data alone.
        target.m_ShareData.SetAt(3, CAdrShareData(&old));
        EXPECT_TRUE(target.CopyRecordFrom(source, c.kind, 3));
        // A missing id answers false and adds nothing, as the description of the target shows
        // next.
        EXPECT_FALSE(target.CopyRecordFrom(source, c.kind, 4));
        EXPECT_EQ(Describe(target), c.copied);
        EXPECT_EQ(target.m_ShareData.Lookup(3) != nullptr, c.kind != adr::kServer);
    }
    // Values that are no single record kind: they find nothing, have mark 0, copy nothing, and
    // ForKind answers false for them.
    for (AdrKind none : {AdrKind(0), adr::kSubComm, AdrKind(0x0400), adr::kPrinterBook}) {
        EXPECT_FALSE(source.Contains(none, 3)) << none;
        EXPECT_EQ(source.GetChangeMark(none, 3), 0) << none;
        CAdrData target;
        EXPECT_FALSE(target.CopyRecordFrom(source, none, 3)) << none;
        EXPECT_FALSE(CAdrData::ForKind(none, [](auto) {})) << none;
    }
}

// The copy merges by id. Id 1 is only in the source and is added, id 2 is in both and takes the
// source's company, and id 3 is only in the target and stays. Fax entry 4 lies outside the mask
// and is not copied.
TEST(AdrData, CopyKindsReplacesTheSourcesIdsOnly) {
    CAdrData src, dst;
    CAdrMemberPcFax p1 = adr_test::PcFax(1), p2 = adr_test::PcFax(2), p3 = adr_test::PcFax(3);
    src.SetPcFaxMember(&p1);
    p2.m_strCompany = u"source";
    src.SetPcFaxMember(&p2);
    CAdrMemberPcFax d2 = adr_test::PcFax(2);
    d2.m_strCompany = u"target";
    dst.SetPcFaxMember(&d2);
    dst.SetPcFaxMember(&p3);
    CAdrMemberKvoFax f = adr_test::Fax(4);
    src.SetFaxMember(&f); // not in the mask
    dst.CopyKinds(&src, adr::kPcFaxBook);
    EXPECT_EQ(Describe(dst), "P1 P2 P3");
    EXPECT_EQ(dst.m_PcFaxMembers.Lookup(2)->m_strCompany, u"source");
    EXPECT_THROW(dst.CopyKinds(nullptr, adr::kEverything), int);
    // A book copied onto itself must come through unchanged.
    dst.CopyKinds(&dst, adr::kEverything);
    EXPECT_EQ(Describe(dst), "P1 P2 P3");
}

// In the described text a "+" after a server means that it has share data. The copy carries over
// its absence too, so server 2 loses what the target held for it.
TEST(AdrData, CopyKindsTakesServersWithTheirShareData) {
    CAdrData src, dst;
    CAdrMemberKvoServer s1 = adr_test::Server(1), s2 = adr_test::Server(2);
    CAdrShareData d = adr_test::Share(1);
    src.SetServerMember(&s1, &d);
    src.SetServerMember(&s2, nullptr);
    dst.SetServerMember(&s2, &d); // the source's s2 has none: it must go
    dst.CopyKinds(&src, adr::kServer);
    EXPECT_EQ(Describe(dst), "S1+ S2");
}

// MarkChanges compares each record with the one of the same id in the other book. Against an empty
// book everything is new, so all three records get a mark, shown as "*".
TEST(AdrData, MarkChangesMarksNewAndChangedRecordsAndKeepsShareData) {
    CAdrData book, empty;
    CAdrMemberKvoServer s = adr_test::Server(3);
    CAdrShareData d = adr_test::Share(3);
    CAdrMemberKvoFax f = adr_test::Fax(1);
    CAdrGroupPcFax q = adr_test::PcFaxGroup(4, {1});
    book.SetServerMember(&s, &d);
    book.SetFaxMember(&f);
    book.SetPcFaxGroup(&q);
    book.MarkChanges(&empty);
    EXPECT_EQ(Describe(book, true), "F1* S3+* Q4[1]*");

    CAdrData same;
    // The copy takes the marks along, so all three records start out marked here.
    same.CopyKinds(&book, adr::kEverything);
    for (uint16_t id : {1}) {
        // Only the fax mark is reset. The entry still counts as equal to the marked one in book,
        // because the mark is not part of the comparison.
        same.m_FaxMembers.Lookup(id)->m_nChangeMark = 0;
    }
    // For equal records the call neither sets nor clears: the fax entry stays unmarked, while the
    // server and the group keep the marks they came with.
    same.MarkChanges(&book);
    EXPECT_EQ(Describe(same, true), "F1 S3+* Q4[1]*") << "equal records keep their mark";
    // In this book 2 clears the mark of the PC fax group alone, and 3 then clears those of the fax
    // entry and the server.
    book.ClearChangeMarks(2);
    EXPECT_EQ(Describe(book, true), "F1* S3+* Q4[1]");
    book.ClearChangeMarks(3);
    EXPECT_EQ(Describe(book, true), "F1 S3+ Q4[1]");
    EXPECT_THROW(book.MarkChanges(nullptr), int);
}

// Without after_highest the first gap is taken: 1, 2, 5 gives 3. With it the id after the highest
// is taken, here 6, and lower gaps are ignored. So fax entry 200 or server 32, each at the end of
// its range, gives -1 although lower ids are free. A kind without records also gives -1.
TEST(AdrData, FreeIds) {
    struct Case {
        const char* what;
        AdrKind kind;
        std::vector<uint16_t> ids;
        bool after_highest;
        int32_t free_id;
    };
    const Case cases[] = {
        {"fax 1 2 5 smallest", adr::kFax, {1, 2, 5}, false, 3},
        {"fax 1 2 5 after highest", adr::kFax, {1, 2, 5}, true, 6},
        {"fax 200 after highest", adr::kFax, {200}, true, -1},
        {"fax 200 smallest", adr::kFax, {200}, false, 1},
        {"empty smallest", adr::kEmail, {}, false, 1},
        {"empty after highest", adr::kEmail, {}, true, 1},
        {"server 32", adr::kServer, {32}, true, -1},
        {"not a kind", adr::kSubComm, {}, false, -1},
    };
    for (const auto& c : cases) {
        CAdrData book;
        // Only fax and server cases carry ids. A new case with ids of another kind needs a branch
        // here, or its book stays empty.
        for (uint16_t id : c.ids) {
            if (c.kind == adr::kFax) {
                CAdrMemberKvoFax f = adr_test::Fax(id);
                book.SetFaxMember(&f);
            } else if (c.kind == adr::kServer) {
                CAdrMemberKvoServer s = adr_test::Server(id);
                book.SetServerMember(&s, nullptr);
            }
        }
        EXPECT_EQ(book.GetFreeId(c.kind, c.after_highest), c.free_id) << c.what;
    }
    CAdrData full;
    // Fills the whole range of e-mail ids, 1 to 100, so that no gap is left.
    for (uint16_t id = 1; id <= 100; ++id) {
        CAdrMemberKvoEmail e = adr_test::Email(id);
        full.SetEmailMember(&e);
    }
    EXPECT_EQ(full.GetFreeId(adr::kEmail, false), -1);
    EXPECT_EQ(full.GetFreeCount(adr::kEmail, false), 0);
}

// PC fax ids run to 500. With two in use 498 are free, but after the highest, 498, only 499 and
// 500 remain. An empty kind has all 500 in both ways of counting, and a kind without records has
// 0.
TEST(AdrData, FreeCounts) {
    CAdrData book;
    for (uint16_t id : {1, 498}) {
        CAdrMemberPcFax p = adr_test::PcFax(id);
        book.SetPcFaxMember(&p);
    }
    EXPECT_EQ(book.GetFreeCount(adr::kPcFax, false), 498);
    EXPECT_EQ(book.GetFreeCount(adr::kPcFax, true), 2);
    EXPECT_EQ(book.GetFreeCount(adr::kPcFaxGroup, true), 500);
    EXPECT_EQ(book.GetFreeCount(adr::kSubComm, false), 0);
}

TEST(AdrData, ComparisonsFollowTheRecordsEquality) {
    CAdrData a, b;
    CAdrMemberPcFax p = adr_test::PcFax(1, 100);
    a.SetPcFaxMember(&p);
    // Update time and change mark differ between the two books, yet the entries count as equal.
    p.m_tUpdated = 200;
    p.m_nChangeMark = 1;
    b.SetPcFaxMember(&p);
    EXPECT_TRUE(a.IsSamePcFax(&b));
    // The comparison of one part covers groups as well as entries, so a group in only one book
    // makes the PC fax parts differ.
    CAdrGroupPcFax q = adr_test::PcFaxGroup(1, {1});
    a.SetPcFaxGroup(&q);
    EXPECT_FALSE(a.IsSamePcFax(&b));
    CAdrMemberKvoServer s = adr_test::Server(1);
    CAdrShareData d = adr_test::Share(1);
    a.SetServerMember(&s, &d);
    b.SetServerMember(&s, nullptr);
    EXPECT_TRUE(a.IsSameServer(&b)) << "share data is not compared";
    CAdrSubComm t;
    t.m_strBody = u"x";
    a.SetSubComm(&t);
    EXPECT_FALSE(a.IsSameSubComm(&b));
    // The books already differ in PC fax groups and mail texts, but each comparison looks at its
    // own part only.
    EXPECT_TRUE(a.IsSameFax(&b));
    EXPECT_TRUE(a.IsSameEmail(&b));
    // Even a group without members counts as a difference when only one book has it.
    CAdrGroupKvoEmail h;
    h.SetId(1);
    b.SetEmailGroup(&h);
    EXPECT_FALSE(a.IsSameEmail(&b));
}

// Ids in use start at 1, and an entry under 0 lies below them. A direct look-up finds it, but
// comparing, searching for a free id and copying pass it by, so it does not reach another book
// through CopyKinds.
TEST(AdrData, AnEntryWhoseIdWasNeverSetIsStoredUnderZeroAndVisitedByNothing) {
    CAdrData book, other;
    CAdrMemberKvoFax unset;
    unset.SetName(u"no id");
    book.SetFaxMember(&unset);
    EXPECT_NE(book.m_FaxMembers.Lookup(0), nullptr);
    EXPECT_TRUE(book.IsSameFax(&other));
    EXPECT_EQ(book.GetFreeId(adr::kFax, false), 1);
    other.CopyKinds(&book, adr::kEverything);
    EXPECT_EQ(other.m_FaxMembers.GetCount(), 0u);
}

} // namespace
