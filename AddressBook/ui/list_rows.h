// What a row of the record list shows: the texts of its cells by column id,
// its picture and its row code, from the record it stands for. The list's
// row setters and refills put exactly these texts into the columns shown.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AddressBook/model/adr_data.h"

namespace list_row {

// Column ids: a column's title is string 61213 + id.
inline constexpr uint16_t kType = 0;
inline constexpr uint16_t kGroupMark = 1;
inline constexpr uint16_t kId = 2;
inline constexpr uint16_t kName = 3;
inline constexpr uint16_t kInfo = 4;
inline constexpr uint16_t kUpdatedOn = 5;
inline constexpr uint16_t kPhone = 6;
inline constexpr uint16_t kEmail = 7;
inline constexpr uint16_t kServerType = 8;
inline constexpr uint16_t kServerName = 9;
inline constexpr uint16_t kShareName = 10;
inline constexpr uint16_t kPath = 11;
inline constexpr uint16_t kLoginName = 12;
inline constexpr uint16_t kPort = 13;
inline constexpr uint16_t kCompany = 14;
inline constexpr uint16_t kNote = 15;
inline constexpr uint16_t kColumnCount = 16;

// Pictures of the row image list: the kinds' entries, and the group mark.
inline constexpr int kFaxImage = 0;
inline constexpr int kEmailImage = 1;
inline constexpr int kServerImage = 2;
inline constexpr int kPcFaxImage = 3;
inline constexpr int kGroupImage = 4;

} // namespace list_row

// One row: its code, the picture of its Type cell and the texts of its
// cells in the order the row setter puts them, each with its column id.
struct CListRow {
    uint32_t m_nCode = 0;
    int m_nImage = 0;
    std::u16string m_strType;
    std::vector<std::pair<uint16_t, std::u16string>> m_Cells;
};

// "   Fax", "   E-Mail", ...: string 61351 and the name of the record kind.
std::u16string TypeText(AdrKind kind);
// "   Group": string 61351 and string 61350.
std::u16string GroupMarkText();
// The Type picture of a record kind, -1 for a code that names none.
int RowImage(AdrKind kind);

CListRow FaxMemberRow(const CAdrMemberKvoFax& entry);
CListRow EmailMemberRow(const CAdrMemberKvoEmail& entry);
CListRow ServerMemberRow(const CAdrMemberKvoServer& entry);
CListRow PcFaxMemberRow(const CAdrMemberPcFax& entry);
CListRow FaxGroupRow(const CAdrGroupKvoFax& group);
CListRow EmailGroupRow(const CAdrGroupKvoEmail& group);
CListRow PcFaxGroupRow(const CAdrGroupPcFax& group);
// The row of the record of code in book; false when book has no such record.
bool RecordRow(const CAdrData& book, uint32_t code, CListRow& row);

// The titles of the ID (2) and Register / Group Information (4) columns in
// a tree category (string numbers).
struct CScopeTitles {
    uint32_t m_nId = 0;
    uint32_t m_nInfo = 0;
};
CScopeTitles ScopeTitles(int category);
// Every title the list gives column id over the categories: its own, and
// the ones of the categories that retitle it.
std::vector<std::u16string> ColumnTitles(uint16_t id);
// The texts of column id's cells that come from a fixed set: the kinds'
// type texts, the group mark, the server types; none for the columns of the
// records' own texts.
std::vector<std::u16string> FixedCellTexts(uint16_t id);

// The rows of a tree category (2 printer book, 3 fax, 4 e-mail, 5 server,
// 6 PC fax, any other value every kind), kind by kind in ascending id
// order: fax entries and groups, e-mail entries and groups, server
// entries, PC-fax entries and groups.
std::vector<uint32_t> CategoryRowCodes(const CAdrData& book, int category);
