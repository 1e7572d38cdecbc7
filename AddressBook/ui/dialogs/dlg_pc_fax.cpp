/*
 * Edits PC-fax entries and groups, each in a dialog of its own, with the same picker for
 * membership. Both dialogs build the picker's rows from the book, run it, and pass its result
 * through TakePickedRows into their list. They differ in where the choice is kept: the entry
 * dialog collects group ids that the caller fetches with GetGroupIds, while the group dialog
 * changes the members of m_Group itself. The book is const in both, so the caller has to store the
 * outcome.
 */
#include "AddressBook/ui/dialogs/dlg_pc_fax.h"

#include <functional>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/adr_time.h"
#include "AddressBook/ui/dialogs/dlg_ctrl_edit.h"
#include "AddressBook/ui/dialogs/dlg_group_confirm.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/dialogs/dlg_kvo_pc_edit_member.h"
#include "AddressBook/ui/dialogs/membership_list.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr uint32_t kIcon = 131;
constexpr uint32_t kEntryCaption = 61232; // "PC Fax Speed Dial - %s"
constexpr uint32_t kGroupCaption = 61234; // "PC Fax Group Dial - %s"
constexpr uint16_t kHighestEntry = 500;
constexpr uint16_t kHighestGroup = 500;
// The limit handed to the picker in both directions, and to TakePickedRows when a group takes its
// members.
constexpr int kLimit = 30;

// The handler is bound on the dialog and so sees change events from its other edits too; the
// comparison lets only the name field through. The callback is captured by value because the
// parameter is gone when events arrive, while the dialog outlives its own handler.
void WireCaption(CQuillmereDialog& dialog, int name_edit, std::function<void()> update) {
    dialog.Bind(wxEVT_CTRLEDIT_CHANGE, [&dialog, name_edit, update](wxCommandEvent& e) {
        if (e.GetEventObject() == dialog.Control(name_edit))
            update();
    });
}

// The book's PC-fax groups and entries as picker rows, by id.
std::vector<_IDMEMBER> PcFaxGroups(const CAdrData& book) {
    std::vector<_IDMEMBER> rows;
    // Ids without a group are skipped, so the rows may have gaps but rise by id: groups 2 and 7
    // give two rows.
    for (uint16_t id = 1; id <= kHighestGroup; ++id) {
        CAdrGroupPcFax g;
        if (book.GetPcFaxGroup(id, &g) == 0)
            rows.push_back({id, g.GetName()});
    }
    return rows;
}

std::vector<_IDMEMBER> PcFaxEntries(const CAdrData& book) {
    std::vector<_IDMEMBER> rows;
    for (uint16_t id = 1; id <= kHighestEntry; ++id) {
        CAdrMemberPcFax e;
        if (book.GetPcFaxMember(id, &e) == 0)
            rows.push_back({id, e.GetName()});
    }
    return rows;
}

// The caption of either dialog: its template with the name as typed.
wxString Caption(uint32_t caption, const std::u16string& name) {
    return kv::ui::ShowableWx(kv::ui::ToWxUnits(AdrFormat(AdrLoadString(caption), {name})));
}

// The result holds pointers to both vectors, not copies. The caller must keep them alive until the
// picker has closed, which is why both OnMembership methods hold them in named locals instead of
// passing temporaries.
_EDITMEMBERPARAM PickerParam(const std::vector<_IDMEMBER>& candidates,
                             const std::vector<_IDMEMBER>& chosen, int mode,
                             const wxString& title) {
    _EDITMEMBERPARAM p;
    p.m_pCandidates = &candidates;
    p.m_pChosen = &chosen;
    p.m_nMode = mode;
    p.m_nWindowIcon = p.m_nRowIcon = kIcon;
    p.m_strTitle = kv::ui::FromWxUnits(title);
    p.m_bNameOnly = 1;
    // The kind is the same for both callers; only the mode tells which way the membership is
    // edited.
    p.m_nKind = _EDITMEMBERPARAM::kPcFaxGroups;
    p.m_nLimit = kLimit;
    return p;
}

} // namespace

CDlgPcFaxMember::CDlgPcFaxMember(wxWindow* parent, const CAdrData& book, CAdrMemberPcFax& entry)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_Book(book), m_Entry(entry),
      m_nId(entry.GetId()) {}

bool CDlgPcFaxMember::OnInitDialog() {
    AttachEdit(kNameEdit);
    auto* list = Ctl<wxListCtrl>(kGroupList);
    if (list == nullptr)
        return false;
    SetField(kNameEdit, m_Entry.GetName(), 32);
    SetField(kPhoneEdit, m_Entry.GetPhoneNumber(), 50);
    SetField(kCompanyEdit, m_Entry.GetCompany(), 64);
    SetField(kNoteEdit, m_Entry.GetNote(), 254, Breaks::kStoredCrLf);
    m_List.Attach(list, true, kIcon, dlg_string::kGroupName, 0, 200);
    const std::vector<_IDMEMBER> groups = PcFaxGroups(m_Book);
    // Every group's name goes to the list, but only groups containing this entry become rows. With
    // groups 2, 5 and 9 and the entry in 5, three names are added, one row is shown, and
    // m_GroupIds holds just 5.
    for (const _IDMEMBER& g : groups) {
        m_List.AddName(g.m_nId, g.m_strName);
        CAdrGroupPcFax group;
        if (m_Book.GetPcFaxGroup(g.m_nId, &group) == 0 && group.IsMember(m_nId)) {
            m_List.AddRow(g);
            m_GroupIds.push_back(g.m_nId);
        }
    }
    SetBigIcon(kIcon);
    UpdateCaption();
    WireMembershipList(*this, m_List, !groups.empty(), kMembership, [this] { OnMembership(); });
    WireCaption(*this, kNameEdit, [this] { UpdateCaption(); });
    return true;
}

void CDlgPcFaxMember::UpdateCaption() {
    SetTitle(Caption(kEntryCaption, FieldText(kNameEdit)));
}

// The chosen side starts from the rows now shown and not from the book, so a second visit to the
// picker builds on the first. Leaving the picker without OK keeps the rows and ids as they were.
void CDlgPcFaxMember::OnMembership() {
    std::vector<_IDMEMBER> result;
    const std::vector<_IDMEMBER> candidates = PcFaxGroups(m_Book);
    const std::vector<_IDMEMBER> chosen = m_List.Rows();
    CDlgKvoPcEditMember picker(
        this, PickerParam(candidates, chosen, _EDITMEMBERPARAM::kGroupsForEntry, GetTitle()),
        result, &m_Book);
    if (picker.DoModal() != kv::ui::IDOK)
        return;
    // The callback below only appends, so without this the old ids would stay in front of the new
    // ones.
    m_GroupIds.clear();
    // The picker's own count is the bound, so no further limit applies here.
    TakePickedRows(m_List, result, result.size(),
                   [this](uint16_t id) { m_GroupIds.push_back(id); });
}

// Appends to ids without clearing it; whatever the caller already had there stays in front.
void CDlgPcFaxMember::GetGroupIds(std::vector<uint16_t>& ids) const {
    ids.insert(ids.end(), m_GroupIds.begin(), m_GroupIds.end());
}

void CDlgPcFaxMember::OnOK() {
    std::u16string name, phone, company, note;
    if (!ReadField(kNameEdit, name) || !ReadField(kPhoneEdit, phone) ||
        !ReadField(kCompanyEdit, company) || !ReadField(kNoteEdit, note))
        return;
    // Name and phone number are required. The number may hold digits and the characters * # : = -
    // only; company and note are taken as typed.
    if (!AllFilledIn(
            {{name.empty(), dlg_string::kName}, {phone.empty(), dlg_string::kPhoneNumber}}) ||
        !CharsAllowed(name, dlg_string::kName, kNameEdit) ||
        !CharsAllowed(phone, dlg_string::kPhoneNumber, kPhoneEdit,
                      {input_kind::kDigit, u"*#:=-", dlg_string::kHintFaxNumber}))
        return;
    // Asks only when name and number both match another entry, and stops after the first Yes. The
    // entry's own id is left out, or saving it unchanged would raise the question.
    for (uint16_t other = 1; other <= kHighestEntry; ++other) {
        CAdrMemberPcFax e;
        if (other == m_nId || m_Book.GetPcFaxMember(other, &e) != 0)
            continue;
        if (e.GetName() == name && e.GetPhoneNumber() == phone) {
            if (Box(dlg_string::kSameFax, kv::ui::MB_YESNO) != kv::ui::IDYES)
                return;
            break;
        }
    }
    m_Entry.SetName(name);
    m_Entry.m_strPhoneNumber = phone;
    m_Entry.m_strCompany = company;
    m_Entry.m_strNote = note;
    // Reset on each save, whatever the entry held before.
    m_Entry.m_nCommMode = 0;
    m_Entry.m_tUpdated = AdrTimeService().Now();
    EndDialog(kv::ui::IDOK);
}

// m_Copy is the group as it was on opening. OnOK compares against it, so it must not be updated
// along the way.
CDlgPcFaxGroup::CDlgPcFaxGroup(wxWindow* parent, const CAdrData& book, CAdrGroupPcFax& group)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_Book(book), m_Group(group),
      m_Copy(&group) {}

// Reads m_Group and not the book's stored group, so it already reflects members taken from the
// picker.
std::vector<_IDMEMBER> CDlgPcFaxGroup::MemberRows() const {
    return PcFaxMemberRows(m_Book, m_Group);
}

bool CDlgPcFaxGroup::OnInitDialog() {
    AttachEdit(kNameEdit);
    auto* list = Ctl<wxListCtrl>(kMemberList);
    if (list == nullptr)
        return false;
    SetBigIcon(kIcon);
    SetField(kNameEdit, m_Group.GetName(), 32);
    UpdateCaption();
    m_List.Attach(list, true, kIcon, dlg_string::kName, 0, 200);
    for (const _IDMEMBER& r : MemberRows())
        m_List.AddRow(r);
    const std::vector<_IDMEMBER> entries = PcFaxEntries(m_Book);
    for (const _IDMEMBER& e : entries)
        m_List.AddName(e.m_nId, e.m_strName);
    WireMembershipList(*this, m_List, !entries.empty(), kMembership, [this] { OnMembership(); });
    WireCaption(*this, kNameEdit, [this] { UpdateCaption(); });
    return true;
}

void CDlgPcFaxGroup::UpdateCaption() {
    SetTitle(Caption(kGroupCaption, FieldText(kNameEdit)));
}

// Candidates are all entries of the book, and the chosen side comes from m_Group with any earlier
// picks of this session.
void CDlgPcFaxGroup::OnMembership() {
    std::vector<_IDMEMBER> result;
    const std::vector<_IDMEMBER> candidates = PcFaxEntries(m_Book);
    const std::vector<_IDMEMBER> chosen = MemberRows();
    CDlgKvoPcEditMember picker(
        this, PickerParam(candidates, chosen, _EDITMEMBERPARAM::kEntriesIntoGroup, GetTitle()),
        result, &m_Book);
    if (picker.DoModal() == kv::ui::IDOK)
        TakeMembers(result);
}

void CDlgPcFaxGroup::TakeMembers(const std::vector<_IDMEMBER>& rows) {
    // Walks a copy of the member list, because RemoveMember changes the list while the loop runs.
    // All old members go first, so those dropped in the picker disappear and the rest are added
    // again in the order of the rows.
    for (uint16_t id : std::vector<uint16_t>(m_Group.GetMembers()))
        m_Group.RemoveMember(id);
    TakePickedRows(m_List, rows, size_t(kLimit), [this](uint16_t id) { m_Group.AddMember(id); });
}

void CDlgPcFaxGroup::OnOK() {
    std::u16string name;
    if (!ReadField(kNameEdit, name))
        return;
    if (!AllFilledIn({{name.empty(), dlg_string::kGroupName}}) ||
        !CharsAllowed(name, dlg_string::kGroupName, kNameEdit))
        return;
    m_Group.SetName(name);
    m_Group.m_tUpdated = AdrTimeService().Now();
    // A group equal to its copy closes without a question. A changed one is shown with its members
    // for confirmation, or, if it has none, needs an OK to be saved empty. Declining either keeps
    // the dialog open.
    if (!m_Group.IsEqual(&m_Copy)) {
        const std::vector<_IDMEMBER> rows = MemberRows();
        if (!rows.empty()) {
            CDlgGroupConfirm confirm(name, rows, 0, kIcon, this);
            if (confirm.DoModal() != kv::ui::IDOK)
                return;
        } else if (Box(dlg_string::kNotSelected,
                       kv::ui::MB_OKCANCEL | kv::ui::MB_ICONINFORMATION) != kv::ui::IDOK) {
            return;
        }
        m_Group.SetName(name);
    }
    EndDialog(kv::ui::IDOK);
}
