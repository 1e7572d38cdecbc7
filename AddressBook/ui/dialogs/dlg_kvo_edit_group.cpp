/*
 * Edits one group of the printer's book, fax or e-mail, with the numbers and typed functions of
 * kFax or kEmail filling in what differs. Opening the dialog fills the fields and the member list
 * from the caller's group and the book. The membership button puts the picked ids straight into
 * that group, while OnOK checks the texts first and then writes id and name. A clone made at
 * construction stays unchanged and tells OnOK whether the id or anything else differs from the
 * start.
 */
#include "AddressBook/ui/dialogs/dlg_kvo_edit_group.h"

#include <wx/checkbox.h>
#include <wx/valtext.h>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/dialogs/dlg_ctrl_edit.h"
#include "AddressBook/ui/dialogs/dlg_group_confirm.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/dialogs/dlg_kvo_pc_edit_member.h"
#include "AddressBook/ui/dialogs/id_name_caption.h"
#include "AddressBook/ui/dialogs/membership_list.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr size_t kNameLimit = 32;

// A lookup result of 0 means found. On any other result name keeps what it held, so callers must
// test the return value before they use it.
bool FaxEntry(const CAdrData& b, uint16_t id, std::u16string& name) {
    CAdrMemberKvoFax e;
    if (b.GetFaxMember(id, &e) != 0)
        return false;
    name = e.GetName();
    return true;
}

bool EmailEntry(const CAdrData& b, uint16_t id, std::u16string& name) {
    CAdrMemberKvoEmail e;
    if (b.GetEmailMember(id, &e) != 0)
        return false;
    name = e.GetName();
    return true;
}

// Turns the typed lookups and group classes into plain functions over CAdrGroup, which is what the
// kind tables need. The static_casts are unchecked: a table may only be used with groups of its
// own class, and the constructors of the two derived dialogs see to that by their parameter types.
template <class Group, int32_t (CAdrData::*Lookup)(uint16_t, Group*) const> struct GroupOps {
    static bool Load(const CAdrData& b, uint16_t id, CAdrGroup& into) {
        Group g;
        if ((b.*Lookup)(id, &g) != 0)
            return false;
        static_cast<Group&>(into).Copy(&g);
        return true;
    }
    // Only result 4 counts as no such group. Any other non-zero result, which Load treats as a
    // failure, still makes the id count as taken.
    static bool Has(const CAdrData& b, uint16_t id) {
        Group g;
        return (b.*Lookup)(id, &g) != 4;
    }
    static bool Equal(const CAdrGroup& a, const CAdrGroup& b) {
        return static_cast<const Group&>(a).IsEqual(&static_cast<const Group&>(b));
    }
    static std::unique_ptr<CAdrGroup> Clone(const CAdrGroup& g) {
        return std::make_unique<Group>(&static_cast<const Group&>(g));
    }
};

using FaxOps = GroupOps<CAdrGroupKvoFax, &CAdrData::GetFaxGroup>;
using EmailOps = GroupOps<CAdrGroupKvoEmail, &CAdrData::GetEmailGroup>;

// The values go by position, so a field added to CKvoGroupKind has to be added at the same place
// in both tables. A fax group has an id of one digit up to 6 and draws its members from entries 1
// to 200.
const CKvoGroupKind kFax = {
    166,           1001,         1, 6, 61238, 133, 200, 0, 200, FaxEntry, FaxOps::Load, FaxOps::Has,
    FaxOps::Equal, FaxOps::Clone};
// Ids go up to 10 here, hence the two digits. Entries run from 1 to 100, but only 10 of them may
// be members.
const CKvoGroupKind kEmail = {167,
                              1003,
                              2,
                              10,
                              61241,
                              132,
                              100,
                              1,
                              10,
                              EmailEntry,
                              EmailOps::Load,
                              EmailOps::Has,
                              EmailOps::Equal,
                              EmailOps::Clone};

} // namespace

// The clone must be taken here, before the membership button or OnOK can touch the caller's group.
// Kind, book and group are kept as references and have to outlive the dialog.
CDlgKvoEditGroup::CDlgKvoEditGroup(wxWindow* parent, const CKvoGroupKind& kind,
                                   const CAdrData& book, CAdrGroup& group)
    : CQuillmereDialog(parent, kind.m_nTemplate, kind.m_nHelpContext), m_Kind(kind), m_Book(book),
      m_Group(group), m_pCopy(kind.m_pClone(group)) {}

CDlgKvoEditGroup::~CDlgKvoEditGroup() = default;

CDlgKvoFaxEditGroup::CDlgKvoFaxEditGroup(wxWindow* parent, const CAdrData& book,
                                         CAdrGroupKvoFax& group)
    : CDlgKvoEditGroup(parent, kFax, book, group) {}

CDlgKvoEmailEditGroup::CDlgKvoEmailEditGroup(wxWindow* parent, const CAdrData& book,
                                             CAdrGroupKvoEmail& group)
    : CDlgKvoEditGroup(parent, kEmail, book, group) {}

bool CDlgKvoEditGroup::OnInitDialog() {
    // The id edit takes digits only.
    if (CDlgCtrlEdit* id = AttachEdit(kIdEdit))
        id->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    AttachEdit(kNameEdit);
    auto* list = Ctl<wxListCtrl>(kMemberList);
    if (list == nullptr || Ctl<wxTextCtrl>(kIdEdit) == nullptr)
        return false;
    // Group 3 appears as "3" in the fax dialog and as "03" in the e-mail dialog. The text is kept
    // because OnSpecifyId needs it again later.
    m_strInitialIdText = AdrFormat(m_Kind.m_nIdDigits == 2 ? u"%02d" : u"%d", m_Group.GetId());
    SetField(kIdEdit, m_strInitialIdText, size_t(m_Kind.m_nIdDigits));
    SetField(kNameEdit, m_Group.GetName(), kNameLimit);
    SetBigIcon(m_Kind.m_nIcon);

    m_List.Attach(list, false, m_Kind.m_nIcon, dlg_string::kName, 60, 150);
    for (const _IDMEMBER& r : MemberRows())
        m_List.AddRow(r);
    // The ids may have gaps, so each one from 1 to the highest is tried. The list gets the names
    // of all entries, not just the members', since the picker can bring in any of them.
    bool any_entry = false;
    for (uint16_t id = 1; id <= m_Kind.m_nHighestEntry; ++id) {
        std::u16string name;
        if (m_Kind.m_pEntry(m_Book, id, name)) {
            any_entry = true;
            m_List.AddName(id, name);
        }
    }
    // The id edit's state and the caption are set by hand once, after the fields are filled, as
    // both are worked out from the fields' contents.
    WireMembershipList(*this, m_List, any_entry, kMembership, [this] { OnMembership(); });
    OnSpecifyId();
    UpdateCaption();
    BindIdNameFields(
        *this, kSpecifyId, kIdEdit, kNameEdit, [this] { OnSpecifyId(); },
        [this] { UpdateCaption(); });
    return true;
}

// Rows follow the order of the group's member ids. An id without an entry in the book gets no row
// although it stays in the group, so a group with only such ids counts as empty in OnOK.
std::vector<_IDMEMBER> CDlgKvoEditGroup::MemberRows() const {
    std::vector<_IDMEMBER> rows;
    for (uint16_t id : m_Group.GetMembers()) {
        std::u16string name;
        if (m_Kind.m_pEntry(m_Book, id, name))
            rows.push_back({id, name});
    }
    return rows;
}

void CDlgKvoEditGroup::UpdateCaption() {
    const std::u16string caption =
        IdNameCaption(m_Kind.m_nCaption, FieldText(kNameEdit), FieldText(kIdEdit));
    SetTitle(kv::ui::ShowableWx(kv::ui::ToWxUnits(caption)));
}

void CDlgKvoEditGroup::OnSpecifyId() {
    SwitchIdEdit(kSpecifyId, kIdEdit, m_strInitialIdText, size_t(m_Kind.m_nIdDigits));
}

void CDlgKvoEditGroup::OnMembership() {
    std::vector<_IDMEMBER> candidates, result;
    for (uint16_t id = 1; id <= m_Kind.m_nHighestEntry; ++id) {
        std::u16string name;
        if (m_Kind.m_pEntry(m_Book, id, name))
            candidates.push_back({id, name});
    }
    // Only the first press copies the book's group over m_Group; doing it again would drop members
    // picked since. The flag is set before the call, so a load that fails or throws is not
    // repeated.
    if (!m_bMembersLoaded) {
        m_bMembersLoaded = 1;
        try {
            m_Kind.m_pLoad(m_Book, m_Group.GetId(), m_Group);
        } catch (int) {
        }
    }
    // Has to follow the load above, because MemberRows reads the ids from m_Group.
    const std::vector<_IDMEMBER> chosen = MemberRows();
    // The parameter block points at local vectors, so the picker must be finished before this
    // method returns.
    _EDITMEMBERPARAM p;
    p.m_pCandidates = &candidates;
    p.m_pChosen = &chosen;
    p.m_nMode = _EDITMEMBERPARAM::kEntriesIntoGroup;
    p.m_nWindowIcon = p.m_nRowIcon = m_Kind.m_nIcon;
    p.m_strTitle = kv::ui::FromWxUnits(GetTitle());
    p.m_nKind = m_Kind.m_nPickerKind;
    p.m_nLimit = m_Kind.m_nLimit;
    CDlgKvoPcEditMember picker(this, p, result, &m_Book);
    if (picker.DoModal() == kv::ui::IDOK)
        TakeMembers(result);
}

void CDlgKvoEditGroup::TakeMembers(const std::vector<_IDMEMBER>& rows) {
    // Loops over a copy of the ids, since RemoveMember changes the group's own list during the
    // loop.
    for (uint16_t id : std::vector<uint16_t>(m_Group.GetMembers()))
        m_Group.RemoveMember(id);
    TakePickedRows(m_List, rows, size_t(m_Kind.m_nLimit),
                   [this](uint16_t id) { m_Group.AddMember(id); });
}

// Each check that fails returns without EndDialog, so the dialog stays open for a correction.
void CDlgKvoEditGroup::OnOK() {
    std::u16string name, id_text;
    if (!ReadField(kNameEdit, name) || !ReadField(kIdEdit, id_text))
        return;
    if (!AllFilledIn(
            {{id_text.empty(), dlg_string::kGroupId}, {name.empty(), dlg_string::kGroupName}}))
        return;
    // "07" gives 7, which is within the 10 ids of e-mail groups but above the 6 of fax groups.
    const int id = LeadingNumber(id_text);
    if (!IdInRange(id, m_Kind.m_nHighestId, kIdEdit) ||
        !CharsAllowed(name, dlg_string::kGroupName, kNameEdit))
        return;
    try {
        // The range check must come before this cast, which would turn 65537 into 1.
        m_Group.SetId(uint16_t(id));
        m_Group.SetName(name);
    } catch (int) {
        // Cannot happen after the range check; the name then stays.
    }
    // The clone supplies the old id, as m_Group already carries the new one. Keeping the id asks
    // nothing, though the book has a group there.
    if (m_Group.GetId() != m_pCopy->GetId() && m_Kind.m_pHasGroup(m_Book, m_Group.GetId()) &&
        Box(dlg_string::kIdTaken, kv::ui::MB_OKCANCEL) != kv::ui::IDOK)
        return;
    // An unchanged group closes without a question. Otherwise the user confirms the member rows,
    // or, when there are none, agrees to a group without members.
    if (!m_Kind.m_pEqual(m_Group, *m_pCopy)) {
        const std::vector<_IDMEMBER> rows = MemberRows();
        if (!rows.empty()) {
            CDlgGroupConfirm confirm(name, rows, 1, m_Kind.m_nIcon, this);
            if (confirm.DoModal() != kv::ui::IDOK)
                return;
        } else if (Box(dlg_string::kNotSelected,
                       kv::ui::MB_OKCANCEL | kv::ui::MB_ICONINFORMATION) != kv::ui::IDOK) {
            return;
        }
    }
    EndDialog(kv::ui::IDOK);
}
