// The detail pane's texts: the pairs of each kind, the groups that hold an
// entry and the members of a group, sorted by name through the list
// comparer, numbered where the kind has numbers.
#include <gtest/gtest.h>

#include "AddressBook/ui/detail_texts.h"
#include "AddressBook/ui/tests/ui_test_support.h"

namespace {

using namespace ui_test;
using Lines = std::vector<std::u16string>;

// Checks the lines the detail pane shows for a record. SetUp stores a small book of fax, PC-fax
// and server records; Fill passes a record code to FillDetail over that book, and the table test
// compares the whole list of strings that comes back. The other tests cover codes with no record
// behind them, and the sorting and section helpers called directly, without a book.
class DetailTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto [id, name] :
             {std::pair<uint16_t, const char16_t*>{5, u"Zed"}, {12, u"Adam"}, {7, u"Alone"}}) {
            // The number is "0" plus the id's last digit, so ids 5, 12 and 7 get 05, 02 and 07.
            auto f = NamedFax(id, name, u"0" + std::u16string(1, char16_t(u'0' + id % 10)));
            book_.SetFaxMember(&f);
        }
        // Sales is stored before All, so the order expected for Zed's groups is not the order of
        // storing.
        auto sales = NamedFaxGroup(2, u"Sales", {5, 12, 99}); // 99 is gone
        auto all = NamedFaxGroup(1, u"All", {5});
        book_.SetFaxGroup(&sales);
        book_.SetFaxGroup(&all);
        auto pc = NamedPcFax(3, u"Mia", u"0200");
        pc.m_strCompany = u"Works";
        pc.m_strNote = u"line 1\r\nline 2";
        book_.SetPcFaxMember(&pc);
        auto pc2 = NamedPcFax(4, u"Bea", u"0300");
        book_.SetPcFaxMember(&pc2);
        // Mia (3) joins before Bea (4), yet the expected list starts with Bea.
        CAdrGroupPcFax team;
        team.SetId(9);
        team.SetName(u"Team");
        team.AddMember(3);
        team.AddMember(4);
        book_.SetPcFaxGroup(&team);
        auto smb = NamedServer(1, u"PC", CAdrMemberKvoServer::kTypeSmb, 445);
        // Set so that the SMB case can catch it: the lists are compared whole, and one extra line
        // with this text would fail.
        smb.m_strPassword = u"secret";
        auto ftp = NamedServer(2, u"FTP", CAdrMemberKvoServer::kTypeFtp, 21);
        book_.SetServerMember(&smb, nullptr);
        book_.SetServerMember(&ftp, nullptr);
    }
    Lines Fill(uint32_t code) {
        Lines lines;
        EXPECT_TRUE(FillDetail(book_, lines, code));
        return lines;
    }
    CAdrData book_;
};

TEST_F(DetailTextsTest, EachKindsPairsAndSections) {
    // A code is a kind bit plus the record's id: 0x10005 is fax 5. A group's bit is its entries'
    // bit shifted left by 8, so 0x1000002 is fax group 2. A section's heading stands before its
    // first item and a filler string before each later one, which keeps the list in pairs.
    const struct {
        const char* what;
        uint32_t code;
        Lines lines;
    } cases[] = {
        {"fax entry in two groups, the groups by name",
         0x10005,
         {u"ID : ", u"005", u"Name : ", u"Zed", u"Phone Number : ", u"05",
          u"This Entry is a member of :", u"001. All", u"", u"002. Sales"}},
        {"fax entry in no group: no heading",
         0x10007,
         {u"ID : ", u"007", u"Name : ", u"Alone", u"Phone Number : ", u"07"}},
        // Adam (012) before Zed (005): by name, not by number; a member
        // whose entry is gone is left out.
        {"fax group",
         0x1000002,
         {u"ID : ", u"002", u"Group Name : ", u"Sales", u"Members in Group :", u"012. Adam (02)",
          u"", u"005. Zed (05)"}},
        {"PC-fax entry: no numbers, the note as stored",
         0x80003,
         {u"Name : ", u"Mia", u"Updated On : ", u"", u"Phone Number : ", u"0200", u"Company : ",
          u"Works", u"Note : ", u"line 1\r\nline 2", u"This Entry is a member of :", u"Team"}},
        {"PC-fax group",
         0x8000009,
         {u"Group Name : ", u"Team", u"Updated On : ", u"", u"Members in Group :", u"Bea (0300)",
          u"", u"Mia (0200)"}},
        // The password is never shown.
        {"SMB server",
         0x40001,
         {u"ID : ", u"001", u"Name : ", u"PC", u"Server Name / IP Address : ", u"host-PC",
          u"Server Type : ", u"Computer (SMB)", u"Share Name : ", u"share-PC", u"Path : ",
          u"\\scans", u"Login Name : ", u"scan", u"Port Number : ", u"445"}},
        {"FTP server: no share name",
         0x40002,
         {u"ID : ", u"002", u"Name : ", u"FTP", u"Server Name / IP Address : ", u"host-FTP",
          u"Server Type : ", u"Server (FTP)", u"Path : ", u"\\scans", u"Login Name : ", u"scan",
          u"Port Number : ", u"21"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Fill(c.code), c.lines);
    }
}

TEST_F(DetailTextsTest, ARecordTheBookLacksFillsNothing) {
    // Ids the book lacks in kinds it does hold, then the server bit in the group position, then no
    // kind at all.
    for (uint32_t code : {0x10008u, 0x1000005u, 0x80001u, 0x40009u, 0x4000001u, 0u}) {
        // Filled beforehand, so a FillDetail that clears the list before it finds the record would
        // fail here.
        Lines lines = {u"kept"};
        EXPECT_FALSE(FillDetail(book_, lines, code)) << std::hex << code;
        EXPECT_EQ(lines, Lines{u"kept"});
    }
}

TEST(DetailSort, EqualNamesKeepTheirOrderAndWidthIsIgnored) {
    // The suffix only tags each item's starting place. Items 2 and 4 tie and stay 2, 4; then comes
    // 5; items 1 and 3 tie and stay 1, 3. A sort that is not stable could swap either pair.
    std::vector<CDetailSortItem> s = {
        {1, u"b", u"1"}, {2, u"\uFF21", u"2"}, {3, u"b", u"3"}, {4, u"A", u"4"}, {5, u"B", u"5"}};
    SortDetailList(s);
    std::u16string order;
    for (const auto& i : s)
        order += i.m_strSuffix;
    // Full-width A equals A; capitals before small letters; b's in order.
    EXPECT_EQ(order, u"24513");
    Lines lines;
    AppendDetailList(lines, 61264, true, {});
    EXPECT_TRUE(lines.empty()) << "an empty section adds not even its heading";
}

} // namespace
