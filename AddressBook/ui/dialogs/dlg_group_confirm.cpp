/*
 * Shows a group's name and members for confirmation and supplies the functions that build the
 * member rows. Those functions look up each member id in the book; the dialog takes such rows and
 * hands them to m_List, which sorts them at the start and again on column clicks. The dialog keeps
 * only a reference to the rows, so the vector must outlive it.
 */
#include "AddressBook/ui/dialogs/dlg_group_confirm.h"

#include <wx/artprov.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_strings.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr int kIcon = 1041;
constexpr int kFirstText = 1042;
constexpr int kSecondText = 1032;
constexpr uint32_t kConfirmText = 61279; // "Confirm members of %s and press OK to save."
constexpr uint32_t kCountText = 61278;   // "There are %d entries."
constexpr uint32_t kName = 61216;

} // namespace

CDlgGroupConfirm::CDlgGroupConfirm(const std::u16string& group_name,
                                   const std::vector<_IDMEMBER>& rows, int id_column,
                                   uint32_t row_icon, wxWindow* parent)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_strName(group_name), m_Rows(rows),
      m_bIdColumn(id_column), m_nRowIcon(row_icon) {}

bool CDlgGroupConfirm::OnInitDialog() {
    auto* list = Ctl<wxListCtrl>(kList);
    if (list == nullptr)
        return false;
    if (auto* icon = Ctl<wxStaticBitmap>(kIcon))
        icon->SetBitmap(wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX));
    if (auto* t = Ctl<wxStaticText>(kFirstText))
        t->SetLabel(kv::ui::ShowableWx(
            kv::ui::ToWxUnits(AdrFormat(AdrLoadString(kConfirmText), {m_strName}))));
    if (auto* t = Ctl<wxStaticText>(kSecondText))
        t->SetLabel(kv::ui::ToWx(AdrFormat(AdrLoadString(kCountText), (long long)m_Rows.size())));
    // Attach gets the opposite of m_bIdColumn: a printer-book group, with 1, passes false.
    m_List.Attach(list, m_bIdColumn == 0, m_nRowIcon, kName, 100, 400);
    // A row and its name go in separately, joined by the member's id. The first sort waits until
    // all of them are in.
    for (const _IDMEMBER& r : m_Rows) {
        m_List.AddRow(r);
        m_List.AddName(r.m_nId, r.m_strName);
    }
    m_List.InitialSort();
    list->Bind(wxEVT_LIST_COL_CLICK,
               [this](wxListEvent& e) { m_List.OnColumnClick(e.GetColumn()); });
    return true;
}

namespace {

// A lookup result of 0 means the entry was found; other members are dropped without a message. If
// a group holds 3, 7, 9 and 7 is not found, the rows are 3 and 9, so the count shown in the dialog
// can be lower than the group's.
template <class Entry, class Lookup>
std::vector<_IDMEMBER> MemberRows(const CAdrGroup& group, Lookup lookup) {
    std::vector<_IDMEMBER> rows;
    for (uint16_t id : group.GetMembers()) {
        Entry e;
        if (lookup(id, &e) == 0)
            rows.push_back({id, e.GetName()});
    }
    return rows;
}

} // namespace

// The entry type has to be named, as it cannot be deduced from the arguments; the type of the
// lambda can.
std::vector<_IDMEMBER> FaxMemberRows(const CAdrData& book, const CAdrGroup& group) {
    return MemberRows<CAdrMemberKvoFax>(
        group, [&](uint16_t id, CAdrMemberKvoFax* e) { return book.GetFaxMember(id, e); });
}

std::vector<_IDMEMBER> EmailMemberRows(const CAdrData& book, const CAdrGroup& group) {
    return MemberRows<CAdrMemberKvoEmail>(
        group, [&](uint16_t id, CAdrMemberKvoEmail* e) { return book.GetEmailMember(id, e); });
}

std::vector<_IDMEMBER> PcFaxMemberRows(const CAdrData& book, const CAdrGroup& group) {
    return MemberRows<CAdrMemberPcFax>(
        group, [&](uint16_t id, CAdrMemberPcFax* e) { return book.GetPcFaxMember(id, e); });
}
