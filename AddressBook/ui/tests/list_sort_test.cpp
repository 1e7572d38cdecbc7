// The record list's order: keys from the records, by number, time, kind or
// text as the column wants, the direction on each click, and the sort of a
// refill (SortRowCodes) giving what the comparer gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "AddressBook/doc/row_code.h"
#include "AddressBook/ui/list_rows.h"
#include "AddressBook/ui/list_sort.h"
#include "AddressBook/ui/tests/ui_test_support.h"

namespace {

using namespace ui_test;

uint32_t Code(AdrKind kind, uint16_t id) {
    return row_code::Make(kind, id);
}

// A book with every kind: names, numbers, ports, members and times chosen
// so that each column orders the rows differently.
class ListSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fax = NamedFax(9, u"Zed", u"0300");
        auto fax2 = NamedFax(12, u"Adam", u"0100");
        book_.SetFaxMember(&fax);
        book_.SetFaxMember(&fax2);
        auto mail = NamedEmail(3, u"\uFF21\uFF22\uFF23", u"abc@example.org"); // full-width ABC
        book_.SetEmailMember(&mail);
        for (auto [id, port] : {std::pair<uint16_t, uint16_t>{1, 5000}, {2, 21}, {3, 139}}) {
            auto s = NamedServer(id, u"S" + std::u16string(1, char16_t(u'0' + id)), 1, port);
            book_.SetServerMember(&s, nullptr);
        }
        auto pc = NamedPcFax(7, u"Mia", u"0200");
        pc.m_tUpdated = 2000;
        book_.SetPcFaxMember(&pc);
        CAdrGroupPcFax pg;
        pg.SetId(4);
        pg.SetName(u"Team");
        pg.m_tUpdated = 1000;
        book_.SetPcFaxGroup(&pg);
        auto nine = NamedFaxGroup(1, u"Nine", {1, 2, 3, 4, 5, 6, 7, 8, 9});
        auto ten = NamedFaxGroup(2, u"Ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        book_.SetFaxGroup(&nine);
        book_.SetFaxGroup(&ten);
        codes_ = CategoryRowCodes(book_, 1);
    }
    std::vector<uint32_t> Sort(int column, bool ascending) {
        std::vector<uint32_t> codes = codes_;
        const CSortContext c{&book_, column, ascending};
        std::stable_sort(codes.begin(), codes.end(),
                         [&](uint32_t a, uint32_t b) { return CompareRows(a, b, c) < 0; });
        return codes;
    }
    CAdrData book_;
    std::vector<uint32_t> codes_;
};

TEST_F(ListSortTest, EachColumnSortsByItsKey) {
    const uint32_t zed = Code(adr::kFax, 9), adam = Code(adr::kFax, 12);
    const uint32_t abc = Code(adr::kEmail, 3), pc = Code(adr::kPcFax, 7);
    const uint32_t s1 = Code(adr::kServer, 1), s2 = Code(adr::kServer, 2),
                   s3 = Code(adr::kServer, 3);
    const uint32_t nine = Code(adr::kFaxGroup, 1), ten = Code(adr::kFaxGroup, 2);
    const uint32_t team = Code(adr::kPcFaxGroup, 4);
    const struct {
        const char* what;
        int column;
        bool ascending;
        std::vector<uint32_t> first; // the sorted rows begin with these
        std::vector<uint32_t> last;  // and end with these
    } cases[] = {
        // Kind rank: fax 0, e-mail 1, server 2, PC fax 3; the rows of one
        // kind keep the order they had (no second key).
        {"Type", list_row::kType, true, {zed, adam, nine, ten, abc, s1, s2, s3}, {pc, team}},
        {"Type, descending", list_row::kType, false, {pc, team, s1, s2, s3, abc}, {}},
        {"Register / Group: entries first",
         list_row::kGroupMark,
         true,
         {zed, adam},
         {nine, ten, team}},
        // PC-fax rows show no id: they count as 0 and come first.
        {"ID", list_row::kId, true, {pc, team, nine, s1, ten, s2, abc, s3, zed, adam}, {}},
        {"ID, descending", list_row::kId, false, {adam, zed, abc, s3}, {pc, team}},
        // Member counts sort as text: "(10)" before "(9)" ("(0)" first).
        {"Register / Group Information", list_row::kInfo, true, {team, ten, nine}, {}},
        // Updated On: PC-fax times as numbers, every other row 0.
        {"Updated On", list_row::kUpdatedOn, true, {}, {team, pc}},
        // Ports as numbers: 0 for every row but the servers, 21, 139, 5000.
        {"Port Number", list_row::kPort, true, {}, {s2, s3, s1}},
        {"Port Number, descending", list_row::kPort, false, {s1, s3, s2}, {}},
        // Full-width ABC sorts as ABC, before Adam (case counts: B < d).
        {"Name", list_row::kName, true, {abc, adam, pc, nine}, {zed}},
        {"Name, descending", list_row::kName, false, {zed}, {adam, abc}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> sorted = Sort(c.column, c.ascending);
        ASSERT_EQ(sorted.size(), codes_.size());
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), sorted.begin()));
        EXPECT_TRUE(std::equal(c.last.rbegin(), c.last.rend(), sorted.rbegin()));
        // The refill's sort takes each key once and gives the same order.
        EXPECT_EQ(SortRowCodes(codes_, {&book_, c.column, c.ascending}), sorted);
    }
}

TEST_F(ListSortTest, EveryColumnsRefillSortGivesTheComparersOrder) {
    for (int column = 0; column < 16; ++column)
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << column << (ascending ? " up" : " down"));
            EXPECT_EQ(SortRowCodes(codes_, {&book_, column, ascending}), Sort(column, ascending));
        }
}

TEST_F(ListSortTest, WithoutABookOrAColumnRowsCompareEqual) {
    const uint32_t a = Code(adr::kFax, 9), b = Code(adr::kFax, 12);
    EXPECT_EQ(CompareRows(a, b, {nullptr, list_row::kName, true}), 0);
    EXPECT_EQ(CompareRows(a, b, {&book_, 16, true}), 0);
    EXPECT_EQ(CompareRows(a, b, {&book_, -1, true}), 0);
    EXPECT_EQ(SortRowCodes(codes_, {&book_, 16, true}), codes_);
    // A record gone from the book sorts as an empty text, before any name.
    const uint32_t gone = Code(adr::kFax, 77);
    EXPECT_LT(CompareRows(gone, b, {&book_, list_row::kName, true}), 0);
    EXPECT_EQ(GetSortText(book_, gone, list_row::kName), u"");
}

TEST_F(ListSortTest, SortTextsAreTheRecordsNotTheCells) {
    auto ftp = NamedServer(5, u"F", CAdrMemberKvoServer::kTypeFtp, 21);
    book_.SetServerMember(&ftp, nullptr);
    auto pc = NamedPcFax(8, u"Noted", u"1");
    pc.m_strNote = u"a\r\nb";
    book_.SetPcFaxMember(&pc);
    const uint32_t f = Code(adr::kServer, 5), p = Code(adr::kPcFax, 8);
    EXPECT_EQ(GetSortText(book_, f, list_row::kShareName), u"share-F") << "FTP entries too";
    EXPECT_EQ(GetSortText(book_, f, list_row::kServerType), u"Server (FTP)");
    EXPECT_EQ(GetSortText(book_, p, list_row::kNote), u"a\r\nb") << "as stored";
    EXPECT_EQ(GetSortText(book_, p, list_row::kEmail), u"") << "a column the kind lacks";
    EXPECT_EQ(GetSortText(book_, Code(adr::kFaxGroup, 2), list_row::kInfo), u"(10)");
}

} // namespace
