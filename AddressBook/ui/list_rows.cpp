/*
 * Turns address book records into the contents of list rows and decides which rows a tree category
 * holds. CategoryRowCodes walks the book's maps and yields row codes; RecordRow splits such a code
 * into kind and id, looks the record up and calls the builder for its kind. The builders start
 * from Row, which sets code, picture and type text, and add their cells as pairs of column id and
 * text. They don't know which columns are on show, so whoever draws the row has to skip the rest.
 * No state is kept between calls.
 */
#include "AddressBook/ui/list_rows.h"

#include <algorithm>

#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/doc/row_code.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/quillmere_ids.h"

namespace {

using namespace list_row;

// The name of a kind in the type text: the tree titles of its category.
uint32_t KindNameString(AdrKind kind) {
    // A group gets the same name as its entries, so the type text doesn't tell the two apart; the
    // group mark cell does. PC fax has no case of its own and takes 61209 through the default, as
    // an unknown kind would.
    switch (kind) {
    case adr::kFax:
    case adr::kFaxGroup:
        return 61206;
    case adr::kEmail:
    case adr::kEmailGroup:
        return 61207;
    case adr::kServer:
        return 61208;
    default:
        return 61209;
    }
}

CListRow Row(AdrKind kind, uint16_t id) {
    CListRow row;
    row.m_nCode = row_code::Make(kind, id);
    row.m_nImage = RowImage(kind);
    row.m_strType = TypeText(kind);
    return row;
}

// Line breaks of a note show as a blank in its cell.
std::u16string OneLine(const std::u16string& text) {
    // The pair CR LF turns into one blank, so "a\r\nb" gives "a b". A CR or LF standing alone is
    // copied unchanged.
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test comes before the look at i + 1, so a text ending in CR isn't read past
        // its end.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out.push_back(u' ');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The with_id test runs at run time, so Group must offer GetIdText even where the caller passes
// false. PC-fax groups pass false because their rows show no id.
template <class Group> CListRow GroupRow(AdrKind kind, const Group& group, bool with_id) {
    CListRow row = Row(kind, group.GetId());
    row.m_Cells.push_back({kGroupMark, GroupMarkText()});
    if (with_id)
        row.m_Cells.push_back({kId, group.GetIdText()});
    row.m_Cells.push_back({kName, group.GetName()});
    row.m_Cells.push_back({kInfo, group.GetMemberCountText()});
    return row;
}

// When the id isn't in the map, row is left untouched and the result is false.
template <class Map, class Make>
bool FromMap(const Map& map, uint16_t id, CListRow& row, Make make) {
    const auto* rec = map.Lookup(id);
    if (rec == nullptr)
        return false;
    row = make(*rec);
    return true;
}

} // namespace

std::u16string TypeText(AdrKind kind) {
    return AdrLoadString(ui_string::kTypeIndent) + AdrLoadString(KindNameString(kind));
}

std::u16string GroupMarkText() {
    return AdrLoadString(ui_string::kTypeIndent) + AdrLoadString(ui_string::kGroupMark);
}

// Groups take their kind's picture here. kGroupImage belongs to the group mark cell and isn't
// returned for any kind.
int RowImage(AdrKind kind) {
    switch (kind) {
    case adr::kFax:
    case adr::kFaxGroup:
        return kFaxImage;
    case adr::kEmail:
    case adr::kEmailGroup:
        return kEmailImage;
    case adr::kServer:
        return kServerImage;
    case adr::kPcFax:
    case adr::kPcFaxGroup:
        return kPcFaxImage;
    default:
        return -1;
    }
}

// The fax number goes out under two column ids, so it appears whether the phone column, the
// general information column or both are on show. The e-mail, server and PC-fax builders repeat
// their main text in the same way.
CListRow FaxMemberRow(const CAdrMemberKvoFax& entry) {
    CListRow row = Row(adr::kFax, entry.GetId());
    row.m_Cells = {{kId, entry.GetIdText()},
                   {kName, entry.GetName()},
                   {kPhone, entry.GetFaxNumber()},
                   {kInfo, entry.GetFaxNumber()}};
    return row;
}

CListRow EmailMemberRow(const CAdrMemberKvoEmail& entry) {
    CListRow row = Row(adr::kEmail, entry.GetId());
    row.m_Cells = {{kId, entry.GetIdText()},
                   {kName, entry.GetName()},
                   {kEmail, entry.GetMailAddress()},
                   {kInfo, entry.GetMailAddress()}};
    return row;
}

CListRow ServerMemberRow(const CAdrMemberKvoServer& entry) {
    CListRow row = Row(adr::kServer, entry.GetId());
    row.m_Cells = {{kId, entry.GetIdText()},
                   {kName, entry.GetName()},
                   {kServerType, entry.GetServerTypeText()},
                   {kServerName, entry.GetServerName()}};
    // An FTP server has no share, whatever the entry still holds.
    if (entry.m_nServerType == CAdrMemberKvoServer::kTypeSmb)
        row.m_Cells.push_back({kShareName, entry.GetShareName()});
    row.m_Cells.push_back({kPath, entry.GetPath()});
    row.m_Cells.push_back({kLoginName, entry.GetLoginName()});
    row.m_Cells.push_back({kPort, entry.GetPortText()});
    row.m_Cells.push_back({kInfo, entry.GetServerName()});
    return row;
}

// There is no kId cell: the id serves to build the row code but isn't shown to the user.
CListRow PcFaxMemberRow(const CAdrMemberPcFax& entry) {
    CListRow row = Row(adr::kPcFax, entry.GetId());
    row.m_Cells = {{kName, entry.GetName()},
                   {kInfo, entry.GetPhoneNumber()},
                   {kUpdatedOn, entry.GetUpdatedOnText()},
                   {kPhone, entry.GetPhoneNumber()},
                   {kCompany, entry.GetCompany()},
                   {kNote, OneLine(entry.GetNote())}};
    return row;
}

CListRow FaxGroupRow(const CAdrGroupKvoFax& group) {
    return GroupRow(adr::kFaxGroup, group, true);
}

CListRow EmailGroupRow(const CAdrGroupKvoEmail& group) {
    return GroupRow(adr::kEmailGroup, group, true);
}

CListRow PcFaxGroupRow(const CAdrGroupPcFax& group) {
    CListRow row = GroupRow(adr::kPcFaxGroup, group, false);
    row.m_Cells.push_back({kUpdatedOn, group.GetUpdatedOnText()});
    return row;
}

// Kind and id both come out of the code, and the kind selects the map, so a fax entry and a fax
// group with the same id don't collide. An unknown kind gives false, like a missing record.
bool RecordRow(const CAdrData& book, uint32_t code, CListRow& row) {
    const uint16_t id = row_code::IdOf(code);
    switch (row_code::KindOf(code)) {
    case adr::kFax:
        return FromMap(book.m_FaxMembers, id, row, FaxMemberRow);
    case adr::kEmail:
        return FromMap(book.m_EmailMembers, id, row, EmailMemberRow);
    case adr::kServer:
        return FromMap(book.m_ServerMembers, id, row, ServerMemberRow);
    case adr::kPcFax:
        return FromMap(book.m_PcFaxMembers, id, row, PcFaxMemberRow);
    case adr::kFaxGroup:
        return FromMap(book.m_FaxGroups, id, row, FaxGroupRow);
    case adr::kEmailGroup:
        return FromMap(book.m_EmailGroups, id, row, EmailGroupRow);
    case adr::kPcFaxGroup:
        return FromMap(book.m_PcFaxGroups, id, row, PcFaxGroupRow);
    default:
        return false;
    }
}

// The information column borrows the title of the column whose text it repeats. In the server
// category it holds the server name, so it is titled like column kServerName.
CScopeTitles ScopeTitles(int category) {
    switch (category) {
    case doc_category::kFax:
        return {ui_string::kSpeedDial, doc_string::kColumnTitleBase + kPhone};
    case doc_category::kEmail:
        return {ui_string::kAddressId, doc_string::kColumnTitleBase + kEmail};
    case doc_category::kServer:
        return {ui_string::kAddressId, doc_string::kColumnTitleBase + kServerName};
    case doc_category::kPcFax:
        return {doc_string::kColumnTitleBase + kId, doc_string::kColumnTitleBase + kPhone};
    default:
        return {doc_string::kColumnTitleBase + kId, doc_string::kColumnTitleBase + kInfo};
    }
}

std::vector<std::u16string> ColumnTitles(uint16_t id) {
    std::vector<std::u16string> titles = {AdrLoadString(doc_string::kColumnTitleBase + id)};
    // The other columns keep one title in every category, so the walk below is needed for these
    // two alone.
    if (id != kId && id != kInfo)
        return titles;
    // The upper bound is included, and the loop relies on the category numbers running without
    // gaps between the two ends.
    for (int category = doc_category::kAddressBooks; category <= doc_category::kNone; ++category) {
        const CScopeTitles scope = ScopeTitles(category);
        // Texts are compared, not string numbers: two different strings that read the same in the
        // current language give one title.
        const std::u16string title = AdrLoadString(id == kId ? scope.m_nId : scope.m_nInfo);
        if (std::find(titles.begin(), titles.end(), title) == titles.end())
            titles.push_back(title);
    }
    return titles;
}

std::vector<std::u16string> FixedCellTexts(uint16_t id) {
    switch (id) {
    case kType:
        // Four texts are enough, since each group shares the text of its entry kind.
        return {TypeText(adr::kFax), TypeText(adr::kEmail), TypeText(adr::kServer),
                TypeText(adr::kPcFax)};
    case kGroupMark:
        return {GroupMarkText()};
    case kServerType: {
        // Two scratch records supply the texts, so they match what ServerMemberRow puts into the
        // cell.
        CAdrMemberKvoServer smb, ftp;
        smb.m_nServerType = CAdrMemberKvoServer::kTypeSmb;
        ftp.m_nServerType = CAdrMemberKvoServer::kTypeFtp;
        return {smb.GetServerTypeText(), ftp.GetServerTypeText()};
    }
    default:
        return {};
    }
}

std::vector<uint32_t> CategoryRowCodes(const CAdrData& book, int category) {
    // Category 2 sets fax, email and server but leaves pc_fax out; category 3 sets fax alone; 0 or
    // 7 sets all four.
    const bool all = category < 2 || category > 6;
    const bool fax = all || category == 2 || category == 3;
    const bool email = all || category == 2 || category == 4;
    const bool server = all || category == 2 || category == 5;
    const bool pc_fax = all || category == 6;
    std::vector<uint32_t> codes;
    // Looking up each id from 1 upwards gives ascending order whatever order the map keeps. The
    // 16-bit counter ends the loop provided kMaxKey is below 65535. Id 0 isn't looked up.
    auto add = [&](const auto& map, AdrKind kind) {
        using Map = std::decay_t<decltype(map)>;
        if (map.IsEmpty())
            return;
        for (uint16_t id = 1; id <= Map::kMaxKey; ++id)
            if (map.Lookup(id))
                codes.push_back(row_code::Make(kind, id));
    };
    if (fax) {
        add(book.m_FaxMembers, adr::kFax);
        add(book.m_FaxGroups, adr::kFaxGroup);
    }
    if (email) {
        add(book.m_EmailMembers, adr::kEmail);
        add(book.m_EmailGroups, adr::kEmailGroup);
    }
    if (server)
        add(book.m_ServerMembers, adr::kServer);
    if (pc_fax) {
        add(book.m_PcFaxMembers, adr::kPcFax);
        add(book.m_PcFaxGroups, adr::kPcFaxGroup);
    }
    return codes;
}
