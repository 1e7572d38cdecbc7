// What the list's rows show: each kind's cells by column id, the type and
// group texts, the pictures, and the rows of each tree category.
#include <gtest/gtest.h>

#include <map>

#include "AddressBook/doc/row_code.h"
#include "AddressBook/ui/list_rows.h"
#include "AddressBook/ui/tests/ui_test_support.h"

namespace {

using namespace ui_test;

// Turns the cells into a map, so the order in which they were set does not matter. A map would
// silently hide a column set twice, so that is checked on the way.
std::map<uint16_t, std::u16string> Cells(const CListRow& row) {
    std::map<uint16_t, std::u16string> m;
    for (const auto& [id, text] : row.m_Cells) {
        EXPECT_EQ(m.count(id), 0u) << "column " << id << " set twice";
        m[id] = text;
    }
    return m;
}

TEST(ListRows, EachKindFillsItsColumns) {
    CAdrMemberPcFax pc = NamedPcFax(4, u"Mia", u"0200");
    pc.m_strCompany = u"Works";
    // Two line breaks of two characters each; the expected "a b c" shows that each pair becomes
    // one blank and that not just the first is replaced.
    pc.m_strNote = u"a\r\nb\r\nc";
    CAdrGroupPcFax pg;
    pg.SetId(3);
    pg.SetName(u"Team");
    pg.AddMember(4);
    const CAdrMemberKvoServer smb = NamedServer(2, u"PC", CAdrMemberKvoServer::kTypeSmb, 445);
    const CAdrMemberKvoServer ftp = NamedServer(3, u"FTP", CAdrMemberKvoServer::kTypeFtp, 21);
    const struct {
        const char* what;
        CListRow row;
        // The kind in the upper 16 bits and the id in the lower: fax 7 is 0x10007 and e-mail 12 is
        // 0x2000C. A group's kind is its entries' kind moved up by 8 bits, so fax group 2 is
        // 0x1000002.
        uint32_t code;
        int image;
        const char16_t* type;
        // The whole map is compared, so a column not listed must not be set at all. That differs
        // from {5, u""}, a cell that is set but empty. Column 4 repeats the kind's main value,
        // such as the number in 6 or the address in 7, and ids are padded to three digits.
        std::map<uint16_t, std::u16string> cells;
    } cases[] = {
        {"fax",
         FaxMemberRow(NamedFax(7, u"Ann", u"0123")),
         0x10007,
         0,
         u"   Fax",
         {{2, u"007"}, {3, u"Ann"}, {4, u"0123"}, {6, u"0123"}}},
        {"e-mail",
         EmailMemberRow(NamedEmail(12, u"Bo", u"bo@x.example")),
         0x2000C,
         1,
         u"   E-Mail",
         {{2, u"012"}, {3, u"Bo"}, {4, u"bo@x.example"}, {7, u"bo@x.example"}}},
        {"SMB server",
         ServerMemberRow(smb),
         0x40002,
         2,
         u"   Server",
         {{2, u"002"},
          {3, u"PC"},
          {4, u"host-PC"},
          {8, u"Computer (SMB)"},
          {9, u"host-PC"},
          {10, u"share-PC"},
          {11, u"\\scans"},
          {12, u"scan"},
          {13, u"445"}}},
        // An FTP server has no share to show, whatever the entry holds.
        {"FTP server",
         ServerMemberRow(ftp),
         0x40003,
         2,
         u"   Server",
         {{2, u"003"},
          {3, u"FTP"},
          {4, u"host-FTP"},
          {8, u"Server (FTP)"},
          {9, u"host-FTP"},
          {11, u"\\scans"},
          {12, u"scan"},
          {13, u"21"}}},
        // A note's line breaks show as blanks; PC-fax rows have no id.
        {"PC fax",
         PcFaxMemberRow(pc),
         0x80004,
         3,
         u"   PC Fax Address Book",
         {{3, u"Mia"}, {4, u"0200"}, {5, u""}, {6, u"0200"}, {14, u"Works"}, {15, u"a b c"}}},
        {"fax group",
         FaxGroupRow(NamedFaxGroup(2, u"Sales", {1, 7})),
         0x1000002,
         0,
         u"   Fax",
         {{1, u"   Group"}, {2, u"002"}, {3, u"Sales"}, {4, u"(2)"}}},
        {"PC-fax group",
         PcFaxGroupRow(pg),
         0x8000003,
         3,
         u"   PC Fax Address Book",
         {{1, u"   Group"}, {3, u"Team"}, {4, u"(1)"}, {5, u""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.row.m_nCode, c.code);
        EXPECT_EQ(c.row.m_nImage, c.image);
        EXPECT_EQ(c.row.m_strType, c.type);
        EXPECT_EQ(Cells(c.row), c.cells);
    }
}

TEST(ListRows, EachCategoryShowsItsKindsInIdOrder) {
    CAdrData book;
    // The higher id goes in first, so the expected order can only come from sorting by id.
    for (uint16_t id : {200, 1}) {
        auto f = NamedFax(id, u"F", u"1");
        book.SetFaxMember(&f);
    }
    auto g = NamedFaxGroup(6, u"G", {1});
    book.SetFaxGroup(&g);
    auto e = NamedEmail(100, u"E", u"e@x");
    book.SetEmailMember(&e);
    auto s = NamedServer(32, u"S", 1, 0);
    book.SetServerMember(&s, nullptr);
    auto p = NamedPcFax(500, u"P", u"2");
    book.SetPcFaxMember(&p);
    CAdrGroupPcFax q;
    // The same id as the PC fax: the two rows differ in their kind alone, 0x801F4 and 0x80001F4.
    q.SetId(500);
    q.SetName(u"Q");
    book.SetPcFaxGroup(&q);
    // Kinds follow one another as fax, fax group, e-mail, server, PC fax and PC-fax group, and ids
    // rise within each kind. In hex, 200 is C8, 100 is 64, 32 is 20 and 500 is 1F4.
    const std::vector<uint32_t> all = {0x10001, 0x100C8, 0x1000006, 0x20064,
                                       0x40020, 0x801F4, 0x80001F4};
    // Categories 1 and 7 give the full list, and 2 gives it without the PC-fax kinds. The others
    // hold one kind of entry, with its groups where there are some.
    const struct {
        int category;
        std::vector<uint32_t> codes;
    } cases[] = {
        {1, all},
        {7, all},
        {2, {0x10001, 0x100C8, 0x1000006, 0x20064, 0x40020}},
        {3, {0x10001, 0x100C8, 0x1000006}},
        {4, {0x20064}},
        {5, {0x40020}},
        {6, {0x801F4, 0x80001F4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(CategoryRowCodes(book, c.category), c.codes);
    }
    CListRow row;
    EXPECT_TRUE(RecordRow(book, 0x801F4, row));
    EXPECT_FALSE(RecordRow(book, 0x10002, row)) << "no such record";
    // 0x400 would be the group form of the server kind 0x4, which has no groups, so the lookup
    // fails on the kind before any id could matter.
    EXPECT_FALSE(RecordRow(book, 0x4000001, row)) << "no such kind";
}

} // namespace
