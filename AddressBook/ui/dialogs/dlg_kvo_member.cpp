/*
 * Edits one entry of the printer's book, fax or e-mail, and collects the ids of the groups it is
 * to belong to. The tables kFax and kEmail hold the limits, the character rules and the lookups,
 * so one class serves both. Opening works out the present groups from the book, and the membership
 * button replaces that choice. OnOK validates, looks for duplicates, writes to the caller's entry
 * and asks about a taken id. The group ids are not part of the entry: the caller fetches them with
 * GetGroupIds.
 */
#include "AddressBook/ui/dialogs/dlg_kvo_member.h"

#include <wx/checkbox.h>
#include <wx/valtext.h>

#include <algorithm>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/dialogs/dlg_ctrl_edit.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/dialogs/dlg_kvo_pc_edit_member.h"
#include "AddressBook/ui/dialogs/id_name_caption.h"
#include "AddressBook/ui/dialogs/membership_list.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr size_t kIdLimit = 3;
constexpr size_t kNameLimit = 32;
constexpr uint32_t kGroupNameTitle = 61247;

// Values go by position and must follow the order of CKvoEntryKind. The number takes digits and
// the five listed signs, so "555-0100" passes and "555 0100" does not, because of its space. The
// lambdas at the end capture nothing, which lets them convert to the table's function pointers.
const CKvoEntryKind kFax = {
    135,
    1000,
    1036,
    50,
    200,
    dlg_string::kSpeedDialNumber,
    dlg_string::kPhoneNumber,
    input_kind::kDigit,
    u"*#:=-",
    dlg_string::kHintFaxNumber,
    dlg_string::kSameFax,
    61236,
    133,
    6,
    _EDITMEMBERPARAM::kFaxGroups,
    200,
    [](const CAdrData& b, uint16_t id, std::u16string& name, std::u16string& number) {
        CAdrMemberKvoFax e;
        if (b.GetFaxMember(id, &e) != 0)
            return false;
        name = e.GetName();
        number = e.GetFaxNumber();
        return true;
    },
    [](const CAdrData& b, uint16_t id, std::u16string& name, std::vector<uint16_t>& members) {
        CAdrGroupKvoFax g;
        if (b.GetFaxGroup(id, &g) != 0)
            return false;
        name = g.GetName();
        members = g.GetMembers();
        return true;
    }};

// The address takes letters, digits and the four listed signs; a plus sign, for instance, is
// refused. There are 100 entries and 10 groups, against 200 and 6 for fax.
const CKvoEntryKind kEmail = {
    139,
    1002,
    1057,
    64,
    100,
    dlg_string::kAddressId,
    dlg_string::kEmailAddress,
    input_kind::kLetterOrDigit,
    u"@.-_",
    dlg_string::kHintEmail,
    dlg_string::kSameEmail,
    61240,
    132,
    10,
    _EDITMEMBERPARAM::kEmailGroups,
    10,
    [](const CAdrData& b, uint16_t id, std::u16string& name, std::u16string& number) {
        CAdrMemberKvoEmail e;
        if (b.GetEmailMember(id, &e) != 0)
            return false;
        name = e.GetName();
        number = e.GetMailAddress();
        return true;
    },
    [](const CAdrData& b, uint16_t id, std::u16string& name, std::vector<uint16_t>& members) {
        CAdrGroupKvoEmail g;
        if (b.GetEmailGroup(id, &g) != 0)
            return false;
        name = g.GetName();
        members = g.GetMembers();
        return true;
    }};

// Pads to three digits, the width of kIdLimit: 7 becomes "007", and the highest id, 200, just
// fits.
std::u16string IdText(int id) {
    return AdrFormat(u"%03d", id);
}

} // namespace

// The number is a reference to a string inside the same entry, so assigning m_strNumber changes
// the caller's entry, which must outlive the dialog. m_nStartId keeps the id from the opening,
// because OnOK overwrites the one in the entry.
CDlgKvoMember::CDlgKvoMember(wxWindow* parent, const CKvoEntryKind& kind, const CAdrData& book,
                             CAdrMember& entry, std::u16string& number)
    : CQuillmereDialog(parent, kind.m_nTemplate, kind.m_nHelpContext), m_Kind(kind), m_Book(book),
      m_Entry(entry), m_strNumber(number), m_nStartId(entry.GetId()) {}

CDlgKvoFaxMember::CDlgKvoFaxMember(wxWindow* parent, const CAdrData& book, CAdrMemberKvoFax& entry)
    : CDlgKvoMember(parent, kFax, book, entry, entry.m_strFaxNumber) {}

CDlgKvoEmailMember::CDlgKvoEmailMember(wxWindow* parent, const CAdrData& book,
                                       CAdrMemberKvoEmail& entry)
    : CDlgKvoMember(parent, kEmail, book, entry, entry.m_strMailAddress) {}

// Gives an empty name when the book has no such group, since the lookup then leaves name alone.
std::u16string CDlgKvoMember::GroupName(uint16_t id) const {
    std::u16string name;
    std::vector<uint16_t> members;
    m_Kind.m_pGroup(m_Book, id, name, members);
    return name;
}

bool CDlgKvoMember::OnInitDialog() {
    // The id edit takes digits only.
    if (CDlgCtrlEdit* id = AttachEdit(kIdEdit))
        id->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    AttachEdit(kNameEdit);
    auto* list = Ctl<wxListCtrl>(kGroupList);
    if (list == nullptr || Ctl<wxTextCtrl>(kIdEdit) == nullptr)
        return false;
    m_strInitialIdText = IdText(m_Entry.GetId());
    SetField(kIdEdit, m_strInitialIdText, kIdLimit);
    SetField(kNameEdit, m_Entry.GetName(), kNameLimit);
    SetField(m_Kind.m_nNumberEdit, m_strNumber, m_Kind.m_nNumberLimit);

    m_List.Attach(list, false, m_Kind.m_nIcon, kGroupNameTitle, 60, 150);
    const std::u16string shown_name = FieldText(kNameEdit);
    std::u16string entry_name, entry_number;
    // Whether the book has an entry under this id, and with what name, decides below if the groups
    // listing the id really concern this entry.
    const bool in_book = m_Kind.m_pEntry(m_Book, m_Entry.GetId(), entry_name, entry_number);
    bool any_group = false;
    for (uint16_t id = 1; id <= m_Kind.m_nHighestGroup; ++id) {
        std::u16string name;
        std::vector<uint16_t> members;
        if (!m_Kind.m_pGroup(m_Book, id, name, members))
            continue;
        any_group = true;
        // Each group's name is registered, member or not, so that a group picked later can be
        // shown too.
        m_List.AddName(id, name);
        const bool member =
            std::find(members.begin(), members.end(), m_Entry.GetId()) != members.end();
        // Groups refer to entries by id only, so the name must match as well. If the dialog opens
        // with id 5 and "Ann" while entry 5 of the book is "Bob", a group listing 5 is Bob's and
        // is not taken over.
        if (member && in_book && entry_name == shown_name) {
            m_List.AddRow({id, name});
            // Grows together with the rows of m_List, in ascending id order.
            m_GroupIds.push_back(id);
        }
    }
    SetBigIcon(m_Kind.m_nIcon);
    WireMembershipList(*this, m_List, any_group, kMembership, [this] { OnMembership(); });
    OnSpecifyId();
    UpdateCaption();
    BindIdNameFields(
        *this, kSpecifyId, kIdEdit, kNameEdit, [this] { OnSpecifyId(); },
        [this] { UpdateCaption(); });
    return true;
}

void CDlgKvoMember::UpdateCaption() {
    const std::u16string caption =
        IdNameCaption(m_Kind.m_nCaption, FieldText(kNameEdit), FieldText(kIdEdit));
    SetTitle(kv::ui::ShowableWx(kv::ui::ToWxUnits(caption)));
}

void CDlgKvoMember::OnSpecifyId() {
    SwitchIdEdit(kSpecifyId, kIdEdit, m_strInitialIdText, kIdLimit);
}

void CDlgKvoMember::OnMembership() {
    std::vector<_IDMEMBER> candidates, chosen, result;
    for (uint16_t id = 1; id <= m_Kind.m_nHighestGroup; ++id) {
        std::u16string name;
        std::vector<uint16_t> members;
        if (m_Kind.m_pGroup(m_Book, id, name, members))
            candidates.push_back({id, name});
    }
    // Looks the names up afresh; an id whose group the book lacks is left out of the picker's
    // right side.
    for (uint16_t id : m_GroupIds) {
        std::u16string name;
        std::vector<uint16_t> members;
        if (m_Kind.m_pGroup(m_Book, id, name, members))
            chosen.push_back({id, name});
    }
    _EDITMEMBERPARAM p;
    p.m_pCandidates = &candidates;
    p.m_pChosen = &chosen;
    p.m_nMode = _EDITMEMBERPARAM::kGroupsForEntry;
    p.m_nWindowIcon = p.m_nRowIcon = m_Kind.m_nIcon;
    p.m_strTitle = kv::ui::FromWxUnits(GetTitle());
    p.m_bNameOnly = 0;
    p.m_nKind = m_Kind.m_nPickerKind;
    p.m_nLimit = m_Kind.m_nPickerLimit;
    CDlgKvoPcEditMember picker(this, p, result, &m_Book);
    if (picker.DoModal() != kv::ui::IDOK)
        return;
    // The old choice is cleared only after the picker's OK, so Cancel keeps ids and rows as they
    // were.
    m_GroupIds.clear();
    // The limit given is the number of rows itself, so none is cut off here; the kind's limit goes
    // only to the picker.
    TakePickedRows(m_List, result, result.size(),
                   [this](uint16_t id) { m_GroupIds.push_back(id); });
}

// Until a picker has been confirmed, these are the groups found at opening.
void CDlgKvoMember::GetGroupIds(std::vector<uint16_t>& ids) const {
    ids.insert(ids.end(), m_GroupIds.begin(), m_GroupIds.end());
}

// Reads and checks all three fields before it writes any, so a refused text leaves the caller's
// entry as it was.
void CDlgKvoMember::OnOK() {
    std::u16string name, number, id_text;
    if (!ReadField(kNameEdit, name) || !ReadField(m_Kind.m_nNumberEdit, number) ||
        !ReadField(kIdEdit, id_text))
        return;
    // The number's name ends this box without a line feed, as it always has.
    if (!AllFilledIn({{id_text.empty(), m_Kind.m_nIdName},
                      {name.empty(), dlg_string::kName},
                      {number.empty(), m_Kind.m_nNumberName, u""}}))
        return;
    const int id = LeadingNumber(id_text);
    if (!IdInRange(id, m_Kind.m_nHighestId, kIdEdit) ||
        !CharsAllowed(name, dlg_string::kName, kNameEdit) ||
        !CharsAllowed(number, m_Kind.m_nNumberName, m_Kind.m_nNumberEdit,
                      {m_Kind.m_nNumberKind, m_Kind.m_pNumberExtra, m_Kind.m_nNumberHint}))
        return;
    // Looks for another entry with the same name and number, both compared exactly. The starting
    // id is skipped, or an entry saved without changes would match itself. This runs before the
    // entry is written, so answering No leaves it untouched.
    for (int other = 1; other <= m_Kind.m_nHighestId; ++other) {
        if (other == m_nStartId)
            continue;
        std::u16string other_name, other_number;
        if (!m_Kind.m_pEntry(m_Book, uint16_t(other), other_name, other_number))
            continue;
        if (other_name == name && other_number == number) {
            if (Box(m_Kind.m_nSameQuestion, kv::ui::MB_YESNO) != kv::ui::IDYES)
                return;
            // One Yes is enough; further duplicates are not asked about.
            break;
        }
    }
    try {
        // Relies on the range check above, as the cast would turn 65543 into 7.
        m_Entry.SetId(uint16_t(id));
        m_Entry.SetName(name);
        m_strNumber = number;
    } catch (int) {
        // Cannot happen after the range check; the rest stays as it was.
    }
    std::u16string taken_name, taken_number;
    // The conditions run in this order, so the box appears only for a changed id that the book
    // already uses. An entry opened as 7 and saved as 12 asks if the book has a 12; saved as 7 it
    // does not.
    if (m_Entry.GetId() != m_nStartId &&
        m_Kind.m_pEntry(m_Book, m_Entry.GetId(), taken_name, taken_number) &&
        Box(dlg_string::kIdTaken, kv::ui::MB_OKCANCEL) != kv::ui::IDOK)
        return;
    EndDialog(kv::ui::IDOK);
}
