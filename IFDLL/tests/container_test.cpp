/*
 * Exercises CAbifData, a set of typed record lists, and CArray2, the list itself: limits, sorting,
 * comparison, free numbers, appending and copying. Small builders make zeroed records with just
 * the fields a case needs, AddAll stores them in the order given, and Numbers reads the order
 * back. Adding keeps records where they were put and leaves the container not valid; Validate then
 * sorts both the records and their member arrays. Several tests depend on that difference, so they
 * check the state before and after the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "IFDLL/abif_data.h"

namespace {

using namespace yarnstok;
namespace f = yarnstok::fields;

CAbifMyFaxData MyFax(uint16_t number, const char16_t* name = u"") {
    CAbifMyFaxData r = {};
    SetField(&r, f::myfax::number, number);
    SetField(&r, f::myfax::name, name);
    return r;
}
CAbifFaxData Fax(uint16_t number, const char16_t* name = u"") {
    CAbifFaxData r = {};
    SetField(&r, f::fax::number, number);
    SetField(&r, f::fax::name, name);
    return r;
}
CAbifFaxGroupData FaxGroup(uint16_t number, std::vector<uint16_t> members = {}) {
    CAbifFaxGroupData r = {};
    SetField(&r, f::fax_group::number, number);
    SetMembers(&r, f::fax_group::members, members);
    return r;
}
// Reads the numbers in list order without sorting, so a test can tell appended order from sorted
// order. It needs a record kind whose traits name a number field.
template <class R> std::vector<uint16_t> Numbers(const CArray2<R>& l) {
    std::vector<uint16_t> n;
    for (int32_t i = 0; i < l.GetCount(); ++i)
        n.push_back(GetField(&l.GetAt(i), RecordTraits<R>::kNumber));
    return n;
}
// A failed ASSERT here returns from this helper but not from the test that called it, so the test
// runs on with a shorter list.
template <class R> void AddAll(CArray2<R>& l, const std::vector<R>& records) {
    ASSERT_EQ(l.Add(int32_t(records.size()), records.data()), ABIF_OK);
}

TEST(Container, NewContainerHasDefaultLimitsAndEmptyValidLists) {
    CAbifData d;
    std::vector<int32_t> limits, counts;
    d.ForEachList([&](const auto& l) {
        limits.push_back(l.GetLimit());
        counts.push_back(l.GetCount());
        EXPECT_TRUE(l.IsValid());
    });
    // The values are compared by position, so this also pins the order in which ForEachList visits
    // the nine lists, as far as their limits differ.
    EXPECT_EQ(limits, (std::vector<int32_t>{500, 500, 200, 6, 100, 10, 32, 1, 1}));
    EXPECT_EQ(counts, std::vector<int32_t>(9, 0));
}

TEST(Container, AddStopsAtTheLimitKeepingWhatCameBefore) {
    // Means "leave the limit alone". It cannot be -1, because -1 is itself a limit under test.
    constexpr int32_t kDefault = -2;
    const struct {
        const char* what;
        int32_t limit;
        int already, added;
        uint32_t result;
        int count;
    } cases[] = {
        {"5 fax groups into 3", kDefault, 3, 5, ABIF_ERR_LIMIT, 6},
        {"limit 0", 0, 0, 1, ABIF_ERR_LIMIT, 0},
        {"limit -1 is INT_MAX", -1, 0, 7, ABIF_OK, 7},
        {"nothing", kDefault, 0, 0, ABIF_OK, 0},
        {"a negative count adds nothing", kDefault, 0, -3, ABIF_OK, 0},
    };
    // In the first case the default limit is 6 and 3 groups are stored. Of the 5 offered 3 still
    // fit, so Add reports the limit and the count ends at 6, not at 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CArray2<CAbifFaxGroupData> groups;
        if (c.limit != kDefault)
            groups.SetLimit(c.limit);
        std::vector<CAbifFaxGroupData> g;
        for (int i = 0; i < c.already + std::max(c.added, 0); ++i)
            g.push_back(FaxGroup(uint16_t(i + 1)));
        g.resize(std::max<size_t>(g.size(), 1)); // a real array even when nothing is added
        ASSERT_EQ(groups.Add(c.already, g.data()), ABIF_OK);
        EXPECT_EQ(groups.Add(c.added, g.data() + c.already), c.result);
        EXPECT_EQ(groups.GetCount(), c.count);
        // The records were numbered from 1 across both calls, so an unbroken run shows that the
        // ones kept are the first ones offered, in order.
        for (int i = 0; i < groups.GetCount(); ++i)
            EXPECT_EQ(GetField(&groups.GetAt(i), f::fax_group::number), i + 1);
    }

    CAbifData d;
    CAbifEMailSubjectData two[2] = {};
    SetField(&two[0], f::email_subject::text, u"first");
    // The subject list holds one record: the first of the two is stored and the second causes the
    // error.
    EXPECT_EQ(d.EMailSubject().Add(2, two), ABIF_ERR_LIMIT);
    ASSERT_EQ(d.EMailSubject().GetCount(), 1);
    EXPECT_EQ(GetField(&d.EMailSubject().GetAt(0), f::email_subject::text), u"first");

    d.Fax().SetLimit(-1);
    EXPECT_EQ(d.Fax().GetLimit(), INT_MAX);
    // The list has room here, so the error comes from the null pointer and not from the limit.
    EXPECT_EQ(d.Fax().Add(1, nullptr), ABIF_ERR_NULL_ARGUMENT);
}

TEST(Container, ValidateSortsRecordsAndMembers) {
    CAbifData d;
    AddAll(d.MyFax(), {MyFax(5), MyFax(1), MyFax(4, u"b"), MyFax(3), MyFax(4, u"a")});
    AddAll(d.FaxGroup(), {FaxGroup(2, {9, 2, 5}), FaxGroup(1)});
    EXPECT_FALSE(d.IsValid());
    d.Validate();
    EXPECT_TRUE(d.IsValid());
    // The two records numbered 4 are ordered by name, so "a" comes to index 2 although it was
    // added after "b".
    EXPECT_EQ(Numbers(d.MyFax()), (std::vector<uint16_t>{1, 3, 4, 4, 5}));
    EXPECT_EQ(GetField(&d.MyFax().GetAt(2), f::myfax::name), u"a");
    // Group 2 was added first but sorts behind group 1, so it is now at index 1, with its members
    // 9, 2, 5 in rising order.
    EXPECT_EQ(GetMembers(&d.FaxGroup().GetAt(1), f::fax_group::members),
              (std::vector<uint16_t>{2, 5, 9}));
}

TEST(Container, CanonicalOrderOfNames) {
    CAbifData d;
    // The numbers are equal, so the names decide. A prefix comes before the longer name, and
    // capital B (0x42) before small a (0x61): the order goes by character code, not by dictionary.
    AddAll(d.Fax(), {Fax(1, u"a"), Fax(1, u"Bob"), Fax(1, u"Bo")});
    d.Validate();
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < d.Fax().GetCount(); ++i)
        names.push_back(GetField(&d.Fax().GetAt(i), f::fax::name));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Bo", u"Bob", u"a"}));
}

TEST(Container, EmailGroupsOrderByNameBeforeCount) {
    CAbifEMailGroupData x = {}, y = {};
    // x has more members than y, so comparing the counts first would put y in front. The numbers
    // are both 0 and cannot decide.
    SetMembers(&x, f::email_group::members, {1, 2, 3});
    SetField(&x, f::email_group::name, u"A");
    SetMembers(&y, f::email_group::members, {1});
    SetField(&y, f::email_group::name, u"B");
    EXPECT_LT(CompareRecords(x, y), 0);
}

TEST(Container, EqualityByKind) {
    CAbifData a, b;
    AddAll(a.Fax(), {Fax(1, u"x"), Fax(2, u"y")});
    AddAll(b.Fax(), {Fax(2, u"y"), Fax(1, u"x")});
    AddAll(a.FaxGroup(), {FaxGroup(1, {1, 2})});
    AddAll(b.FaxGroup(), {FaxGroup(1, {2, 1})});
    EXPECT_TRUE(a.IsEqual(b, ABIF_KIND_FAX));
    // The records of a happen to be in sorted order already, yet it is not valid: Add leaves that
    // state behind and it takes Validate to change it.
    EXPECT_FALSE(a.IsValid()) << "IsEqual leaves its inputs as they were";

    // Now the two differ in a PC-fax entry alone. The fax mask does not see it, the combined mask
    // does, and a mask of 0 compares nothing and so finds them equal.
    AddAll(a.MyFax(), {MyFax(1)});
    EXPECT_TRUE(a.IsEqual(b, ABIF_KIND_FAX));
    EXPECT_FALSE(a.IsEqual(b, ABIF_KIND_MYFAX | ABIF_KIND_FAX));
    EXPECT_TRUE(a.IsEqual(b, 0));

    CAbifData c;
    AddAll(c.Fax(), {Fax(1, u"x"), Fax(2, u"y")});
    AddAll(c.FaxGroup(), {FaxGroup(1, {1, 2, 3})}); // one member more
    // The fax entries match, so the difference lies in the group: the fax kind covers fax groups
    // as well as fax entries.
    EXPECT_FALSE(a.IsEqual(c, ABIF_KIND_FAX));
    // 0x1000 ignores the fax lists.
    CAbifData e;
    EXPECT_TRUE(c.IsEqual(e, ABIF_KIND_MYFAX));
}

TEST(Container, FindFreeNumbers) {
    const struct {
        std::vector<uint16_t> used;
        int32_t highest, wanted;
        std::vector<uint16_t> free;
    } cases[] = {
        {{2, 3, 7}, 10, 5, {1, 4, 5, 6, 8}},
        {{}, 500, 3, {1, 2, 3}},
        {{7, 3, 2}, 10, 5, {1, 4, 5, 6, 8}}, // any order
        {{2, 2, 0, 3}, 6, 9, {1, 4, 5, 6}},  // duplicates and 0 use up nothing
        {{2, 3, 7}, 5, 5, {1, 4, 5}},        // never above the highest
        {{1}, 70000, 1, {2}},
        {{}, 3, 0, {}},
    };
    // In the first case 2, 3 and 7 are taken, so the search from 1 upwards gives 1, 4, 5, 6 and 8
    // and stops at the five wanted. When the range runs out first, the result is shorter: up to 6
    // with 2 and 3 taken, nine wanted numbers become four. A highest value above 65535 is accepted
    // too.
    for (const auto& c : cases) {
        CArray2<CAbifFaxData> l;
        l.SetLimit(-1);
        for (uint16_t n : c.used) {
            CAbifFaxData r = Fax(n);
            l.Add(1, &r);
        }
        EXPECT_EQ(l.FindFreeNumbers(c.wanted, c.highest), c.free);
    }
    CArray2<CAbifMyFaxData> full;
    for (uint16_t n = 1; n <= 500; ++n) {
        CAbifMyFaxData r = MyFax(n);
        full.Add(1, &r);
    }
    EXPECT_TRUE(full.FindFreeNumbers(5, 500).empty());
}

TEST(Container, AppendRenumbered) {
    CArray2<CAbifMyFaxData> l, other;
    AddAll(l, {MyFax(1), MyFax(3)});
    AddAll(other, {MyFax(1, u"p"), MyFax(2, u"q")});
    EXPECT_EQ(l.AppendRenumbered(other), ABIF_OK);
    // The free numbers 2 and 4 go to "p" and "q" in turn, and the records stay at the end,
    // unsorted, until Validate runs.
    EXPECT_EQ(Numbers(l), (std::vector<uint16_t>{1, 3, 2, 4}));
    EXPECT_EQ(GetField(&l.GetAt(3), f::myfax::name), u"q");
    EXPECT_FALSE(l.IsValid());

    // Limit -1: numbers up to 65535, asked for at once.
    CArray2<CAbifFaxData> unlimited, more;
    unlimited.SetLimit(-1);
    more.SetLimit(-1);
    AddAll(more, {Fax(9), Fax(9), Fax(9)});
    EXPECT_EQ(unlimited.AppendRenumbered(more), ABIF_OK);
    // The source's own numbers, three times 9, are thrown away, so duplicates there do no harm.
    EXPECT_EQ(Numbers(unlimited), (std::vector<uint16_t>{1, 2, 3}));

    // A full list, and one that fills on the way.
    CArray2<CAbifFaxGroupData> groups, five;
    five.SetLimit(5);
    AddAll(five, {FaxGroup(1), FaxGroup(1), FaxGroup(1), FaxGroup(1), FaxGroup(1)});
    groups.SetLimit(3);
    // Three of the five fit and get the numbers 1 to 3 before the limit is reported. The second
    // call finds no room and must leave the list as it is.
    EXPECT_EQ(groups.AppendRenumbered(five), ABIF_ERR_LIMIT);
    EXPECT_EQ(Numbers(groups), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(groups.AppendRenumbered(five), ABIF_ERR_LIMIT);
    EXPECT_EQ(groups.GetCount(), 3);

    // No number left below 65535 ends the run with a limit.
    CArray2<CAbifFaxData> crowded, two;
    crowded.SetLimit(-1);
    std::vector<CAbifFaxData> all(65535);
    // Index 65534 gets 65535, the last value a 16-bit number can hold. The limit would still allow
    // more records, so it is the numbers that run out, not the room.
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = Fax(uint16_t(i + 1));
    AddAll(crowded, all);
    AddAll(two, {Fax(1), Fax(2)});
    EXPECT_EQ(crowded.AppendRenumbered(two), ABIF_ERR_LIMIT);
    EXPECT_EQ(crowded.GetCount(), 65535);

    // Subjects have no number: appended as they are.
    CArray2<CAbifEMailSubjectData> s, t;
    CAbifEMailSubjectData subject = {};
    SetField(&subject, f::email_subject::text, u"Hi");
    t.Add(1, &subject);
    EXPECT_EQ(s.AppendRenumbered(t), ABIF_OK);
    EXPECT_EQ(GetField(&s.GetAt(0), f::email_subject::text), u"Hi");
}

TEST(Container, AppendAllAndSelfAppend) {
    CAbifData a, b;
    AddAll(a.Fax(), {Fax(1)});
    AddAll(b.Fax(), {Fax(2), Fax(3)});
    AddAll(b.FaxGroup(), {FaxGroup(1)});
    a.FaxGroup().SetLimit(0);
    // The group list refuses its record and the call reports it, but the fax records are still
    // taken: a failure in one list does not undo the others.
    EXPECT_EQ(a.AppendAll(b), ABIF_ERR_LIMIT);
    EXPECT_EQ(Numbers(a.Fax()), (std::vector<uint16_t>{1, 2, 3}));
    // The list is its own source here. It must copy the three records it had at the start, not
    // those it is adding.
    EXPECT_EQ(a.Fax().Append(a.Fax()), ABIF_OK);
    EXPECT_EQ(Numbers(a.Fax()), (std::vector<uint16_t>{1, 2, 3, 1, 2, 3}));
    a.RemoveAll();
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.Fax().GetCount(), 0);
    EXPECT_EQ(a.FaxGroup().GetLimit(), 0) << "limits stay";
}

TEST(Container, ValidatedCopyKeepsEveryRecordAndTheSource) {
    CAbifData d;
    // Above the default of 500, so that the copy below has to carry 600 records and cannot fall
    // back to a default limit.
    d.MyFax().SetLimit(1000);
    std::vector<CAbifMyFaxData> records;
    for (int i = 600; i >= 1; --i)
        records.push_back(MyFax(uint16_t(i)));
    AddAll(d.MyFax(), records);
    const auto copy = d.MakeValidatedCopy();
    EXPECT_NE(&*copy, &d);
    EXPECT_EQ(copy->List<CAbifMyFaxData>().GetCount(), 600);
    EXPECT_EQ(GetField(&copy->List<CAbifMyFaxData>().GetAt(0), f::myfax::number), 1);
    EXPECT_EQ(GetField(&d.MyFax().GetAt(0), f::myfax::number), 600) << "source untouched";
    d.Validate();
    // Once d is valid the result refers to d itself, so a caller must not take it for an
    // independent copy.
    EXPECT_EQ(&*d.MakeValidatedCopy(), &d) << "a valid container is used as it is";
}

TEST(Container, MemberCountPastItsArraySortsAndComparesWithinIt) {
    CAbifData a, b;
    CAbifMyFaxGroupData g = {};
    SetMembers(&g, f::myfax_group::members, std::vector<uint16_t>(30, 0));
    // Writes the array directly, two bytes per member, as 30, 29 and so on down to 1, so that
    // sorting has something to do.
    for (uint16_t i = 0; i < 30; ++i)
        SetField(&g, U16Field{f::myfax_group::members.offset + 2u * i}, uint16_t(30 - i));
    // The count now claims 65535 members in an array of 30. Code that trusted it would read far
    // past the record.
    SetField(&g, U16Field{f::myfax_group::members.count_offset}, uint16_t(0xFFFF));
    a.MyFaxGroup().Add(1, &g);
    b.MyFaxGroup().Add(1, &g);
    a.Validate();
    const auto m = GetMembers(&a.MyFaxGroup().GetAt(0), f::myfax_group::members);
    ASSERT_EQ(m.size(), 30u);
    EXPECT_EQ(m.front(), 1);
    EXPECT_EQ(m.back(), 30);
    // Reading stops at 30 members, but the stored count is kept as it was and not corrected.
    EXPECT_EQ(GetMemberCount(&a.MyFaxGroup().GetAt(0), f::myfax_group::members), 0xFFFF);
    // The members of a are sorted and those of b are not, so the comparison must order them within
    // the array's 30 places.
    EXPECT_TRUE(a.IsEqual(b, ABIF_KIND_MYFAX));
}

} // namespace
