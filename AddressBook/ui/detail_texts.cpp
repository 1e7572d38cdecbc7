/*
 * Turns a record of the address book into the label and value texts of the detail pane. FillDetail
 * reads the kind from the high bits of a row code and calls that kind's filler, which looks the
 * record up, appends its fields as pairs and then, for kinds that have group relations, a sorted
 * list of groups or members. The fillers look up before they append, so a missing record leaves
 * the lines untouched. Every step adds lines in twos, which the pane's layout relies on.
 */
#include "AddressBook/ui/detail_texts.h"

#include "AddressBook/doc/row_code.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/text_compare.h"

namespace {

// String ids of the labels, looked up at the moment a record is filled in. In the built-in English
// table 61228, for example, gives "Note".
constexpr uint32_t kId = 61215;
constexpr uint32_t kName = 61216;
constexpr uint32_t kUpdatedOn = 61218;
constexpr uint32_t kPhone = 61219;
constexpr uint32_t kEmail = 61220;
constexpr uint32_t kServerType = 61221;
constexpr uint32_t kServerName = 61222;
constexpr uint32_t kShareName = 61223;
constexpr uint32_t kPath = 61224;
constexpr uint32_t kLoginName = 61225;
constexpr uint32_t kPort = 61226;
constexpr uint32_t kCompany = 61227;
constexpr uint32_t kNote = 61228;

void Pair(CDetailLines& lines, uint32_t label, const std::u16string& value) {
    // Label and value are pushed together, even when the value is empty; a single push would swap
    // the columns for the rows that follow.
    lines.push_back(AdrLoadString(label) + u" : ");
    lines.push_back(value);
}

// The groups of map whose members hold id.
template <class Map> std::vector<CDetailSortItem> GroupsHolding(const Map& groups, uint16_t id) {
    std::vector<CDetailSortItem> section;
    if (groups.IsEmpty())
        return section;
    // Ids are tried in ascending order and gaps are skipped by the null check, so groups of equal
    // name later stay in id order. The counter is 16 bits wide, so kMaxKey has to be below 65535
    // for the loop to end.
    for (uint16_t g = 1; g <= Map::kMaxKey; ++g)
        if (const auto* group = groups.Lookup(g); group && group->IsMember(id))
            section.push_back({g, group->GetName(), {}});
    return section;
}

// The members of group whose entries exist in entries, with the number of
// each in brackets.
template <class Group, class Map, class Number>
std::vector<CDetailSortItem> MembersOf(const Group& group, const Map& entries, Number number) {
    std::vector<CDetailSortItem> section;
    // A member id with no entry behind it is left out of the list. The number goes into the
    // suffix, so it takes no part in sorting; an empty number still shows as " ()".
    for (uint16_t m : group.GetMembers())
        if (const auto* e = entries.Lookup(m))
            section.push_back({m, e->GetName(), u" (" + number(*e) + u")"});
    return section;
}

template <class Map> const auto* Find(const Map& map, uint32_t code) {
    // Only the id part of the code is used and the kind is not checked here. Calling a filler with
    // another kind's code would look that id up in the wrong map.
    return map.Lookup(row_code::IdOf(code));
}

// The device's own kinds (fax and e-mail) show the same fields: an entry
// its id, name and the kind's one address, then the groups that hold it; a
// group its id and name, then its members with their addresses; both
// numbered.
template <class Members, class Groups, class Address>
bool FillDeviceMember(const Members& members, const Groups& groups, CDetailLines& lines,
                      uint32_t code, uint32_t address_label, Address address) {
    const auto* e = Find(members, code);
    if (e == nullptr)
        return false;
    Pair(lines, kId, e->GetIdText());
    Pair(lines, kName, e->GetName());
    Pair(lines, address_label, address(*e));
    // The relations come after the fields, and an entry that is in no group gets no heading at
    // all.
    AppendDetailList(lines, ui_string::kMemberOf, true, GroupsHolding(groups, e->GetId()));
    return true;
}

template <class Groups, class Members, class Address>
bool FillDeviceGroup(const Groups& groups, const Members& members, CDetailLines& lines,
                     uint32_t code, Address address) {
    const auto* g = Find(groups, code);
    if (g == nullptr)
        return false;
    Pair(lines, kId, g->GetIdText());
    Pair(lines, ui_string::kGroupName, g->GetName());
    // The group supplies only ids; names and addresses are read from the member map, so they
    // follow the entries' present state.
    AppendDetailList(lines, ui_string::kMembers, true, MembersOf(*g, members, address));
    return true;
}

} // namespace

void SortDetailList(std::vector<CDetailSortItem>& section) {
    // Insertion sort: the items before i are already in order, and the item taken out at i leaves
    // a hole that moves left past greater names. With B (1), A (2), A (3) the result is A (2), A
    // (3), B (1).
    for (size_t i = 1; i < section.size(); ++i) {
        CDetailSortItem item = std::move(section[i]);
        size_t j = i;
        // Only past a predecessor that compares greater: equal names keep
        // the order they were gathered in.
        while (j > 0 && CompareListTexts(section[j - 1].m_strMain, item.m_strMain) > 0) {
            section[j] = std::move(section[j - 1]);
            --j;
        }
        // The hole at j may still be position i, in which case the item just returns to its place.
        section[j] = std::move(item);
    }
}

void AppendDetailList(CDetailLines& lines, uint32_t heading, bool numbered,
                      std::vector<CDetailSortItem> section) {
    if (section.empty())
        return;
    // The section was passed by value, so sorting does not disturb the caller's list.
    SortDetailList(section);
    for (size_t i = 0; i < section.size(); ++i) {
        const CDetailSortItem& item = section[i];
        // Rows after the first get an empty label instead of none, which keeps labels at even and
        // values at odd positions.
        lines.push_back(i == 0 ? AdrLoadString(heading) : std::u16string());
        const std::u16string text = item.m_strMain + item.m_strSuffix;
        // Id 7 with main text "Bob" and suffix " (555)" becomes "007. Bob (555)" when numbered,
        // and "Bob (555)" otherwise.
        lines.push_back(numbered ? AdrFormat(u"%s. %s", {AdrIdText(item.m_nId), text}) : text);
    }
}

bool FillFaxMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    return FillDeviceMember(book.m_FaxMembers, book.m_FaxGroups, lines, code, kPhone,
                            [](const auto& e) { return e.GetFaxNumber(); });
}

bool FillEmailMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    return FillDeviceMember(book.m_EmailMembers, book.m_EmailGroups, lines, code, kEmail,
                            [](const auto& e) { return e.GetMailAddress(); });
}

bool FillServerMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    const CAdrMemberKvoServer* e = Find(book.m_ServerMembers, code);
    if (e == nullptr)
        return false;
    // The order of the pairs matters: the pane sets the first two in bold and draws its separator
    // before the third, so id and name must lead.
    Pair(lines, kId, e->GetIdText());
    Pair(lines, kName, e->GetName());
    Pair(lines, kServerName, e->GetServerName());
    Pair(lines, kServerType, e->GetServerTypeText());
    // Only an SMB server gets a share name row, so the rows below it sit one pair higher for other
    // types.
    if (e->m_nServerType == CAdrMemberKvoServer::kTypeSmb)
        Pair(lines, kShareName, e->GetShareName());
    Pair(lines, kPath, e->GetPath());
    Pair(lines, kLoginName, e->GetLoginName());
    // The password is never shown.
    Pair(lines, kPort, e->GetPortText());
    return true;
}

bool FillPcFaxMemberDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    const CAdrMemberPcFax* e = Find(book.m_PcFaxMembers, code);
    if (e == nullptr)
        return false;
    // This kind shows no id, so name and update time are the two pairs above the separator, and
    // its group list is unnumbered to match.
    Pair(lines, kName, e->GetName());
    Pair(lines, kUpdatedOn, e->GetUpdatedOnText());
    Pair(lines, kPhone, e->GetPhoneNumber());
    Pair(lines, kCompany, e->GetCompany());
    Pair(lines, kNote, e->GetNote());
    AppendDetailList(lines, ui_string::kMemberOf, false,
                     GroupsHolding(book.m_PcFaxGroups, e->GetId()));
    return true;
}

bool FillFaxGroupDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    return FillDeviceGroup(book.m_FaxGroups, book.m_FaxMembers, lines, code,
                           [](const auto& e) { return e.GetFaxNumber(); });
}

bool FillEmailGroupDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    return FillDeviceGroup(book.m_EmailGroups, book.m_EmailMembers, lines, code,
                           [](const auto& e) { return e.GetMailAddress(); });
}

bool FillPcFaxGroupDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    const CAdrGroupPcFax* g = Find(book.m_PcFaxGroups, code);
    if (g == nullptr)
        return false;
    Pair(lines, ui_string::kGroupName, g->GetName());
    Pair(lines, kUpdatedOn, g->GetUpdatedOnText());
    // Unlike the device's own groups, the members are listed without ids, each as its name and
    // phone number in brackets.
    AppendDetailList(
        lines, ui_string::kMembers, false,
        MembersOf(*g, book.m_PcFaxMembers, [](const auto& e) { return e.GetPhoneNumber(); }));
    return true;
}

bool FillDetail(const CAdrData& book, CDetailLines& lines, uint32_t code) {
    // Entry kinds by bits 16 to 23; when those are zero, group kinds.
    if (code & 0xFF0000) {
        // The masked value must equal one kind exactly. 0x20005 is an e-mail entry, while 0x30000
        // has two kind bits set, fits no case and returns false.
        switch (code & 0xFF0000) {
        case 0x10000:
            return FillFaxMemberDetail(book, lines, code);
        case 0x20000:
            return FillEmailMemberDetail(book, lines, code);
        case 0x40000:
            return FillServerMemberDetail(book, lines, code);
        case 0x80000:
            return FillPcFaxMemberDetail(book, lines, code);
        default:
            return false;
        }
    }
    // Reached only when bits 16 to 23 are zero, so 0x8000002 is a PC fax group, but 0x1020005 has
    // already been handled as an e-mail entry.
    switch (code & 0xFF000000) {
    case 0x1000000:
        return FillFaxGroupDetail(book, lines, code);
    case 0x2000000:
        return FillEmailGroupDetail(book, lines, code);
    case 0x8000000:
        return FillPcFaxGroupDetail(book, lines, code);
    default:
        return false;
    }
}
