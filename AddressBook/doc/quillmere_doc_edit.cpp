// The record editing commands: new records, Edit and Delete, each change
// one step of the history.
#include <algorithm>
#include <type_traits>

#include "AddressBook/doc/doc_kinds.h"
#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/doc/row_code.h"
#include "AddressBook/model/adr_time.h"
#include "platform/ui/prompt.h"

namespace {

// The category that shows a step of kind: the tree stays where it shows
// the kind already (or everything), else moves to the kind's own.
int CategoryShowing(AdrKind kind, int selected) {
    // Category 1 is in all four lists and 2 in the three printer ones, so a broad view is not
    // narrowed by an edit. A fax step with 2 selected returns 2; with 4 selected it returns kFax.
    auto stays = [selected](std::initializer_list<int> shown) {
        return std::find(shown.begin(), shown.end(), selected) != shown.end();
    };
    switch (kind) {
    case adr::kFax:
    case adr::kFaxGroup:
        return stays({1, 2, 3}) ? selected : doc_category::kFax;
    case adr::kEmail:
    case adr::kEmailGroup:
        return stays({1, 2, 4}) ? selected : doc_category::kEmail;
    case adr::kServer:
        return stays({1, 2, 5}) ? selected : doc_category::kServer;
    // PC-fax entries and groups land here, as would a kind without a case of its own.
    default:
        return stays({1, 6}) ? selected : doc_category::kPcFax;
    }
}

} // namespace

// Passes the list the book from before the step together with the current snapshot, so it has to
// run after EndEdit, when that snapshot includes the step. Without a list or a snapshot it does
// nothing.
void CQuillmereDoc::ShowChanges(const CAdrData& before) {
    CDocListView* list = List();
    const CAdrData* after = m_History.GetCurrentSnapshot();
    if (list && after)
        list->UpdateChangedKinds(before, *after);
}

void CQuillmereDoc::ShowStep(AdrKind kind, const CAdrData& before) {
    if (CDocTreeView* tree = Tree()) {
        const int selected = tree->GetSelectedCategory();
        const int category = CategoryShowing(kind, selected);
        if (category != selected)
            tree->SelectCategory(category);
    }
    // Runs whether or not the tree moved or exists, because the changed rows need filling in
    // either way.
    ShowChanges(before);
}

// Picks an id and hands a blank entry to the edit routine; nothing is stored here, so cancelling
// the dialog leaves the id free. smallest overrides the user's new-id mode: with ids 1, 2 and 5 in
// use, smallest gives 3, while the after-highest mode gives 6.
template <class Kind> void CQuillmereDoc::NewEntry(bool smallest) {
    CAdrData current;
    m_History.GetCurrentData(&current);
    const int32_t id = current.GetFreeId(Kind::kEntry, !smallest && AfterHighest());
    // This check also keeps the narrowing to uint16_t below lossless. In the after-highest mode, a
    // record at the last id can end up here although lower ids are free.
    if (id < 1 || id > Kind::kMaxEntryId) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return;
    }
    typename Kind::Entry entry;
    entry.SetId(uint16_t(id));
    if constexpr (std::is_same_v<Kind, doc_kinds::Fax>)
        EditFaxMember(entry);
    else if constexpr (std::is_same_v<Kind, doc_kinds::Email>)
        EditEmailMember(entry);
    else
        EditPcFaxMember(entry);
}

// Follows the same path as NewEntry, with the id range and the edit routine of the groups.
template <class Kind> void CQuillmereDoc::NewGroup(bool smallest) {
    CAdrData current;
    m_History.GetCurrentData(&current);
    const int32_t id = current.GetFreeId(Kind::kGroup, !smallest && AfterHighest());
    if (id < 1 || id > Kind::kMaxGroupId) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return;
    }
    typename Kind::Group group;
    group.SetId(uint16_t(id));
    if constexpr (std::is_same_v<Kind, doc_kinds::Fax>)
        EditFaxGroup(group);
    else if constexpr (std::is_same_v<Kind, doc_kinds::Email>)
        EditEmailGroup(group);
    else
        EditPcFaxGroup(group);
}

void CQuillmereDoc::OnNewFaxMember() {
    NewEntry<doc_kinds::Fax>(false);
}
void CQuillmereDoc::OnNewEmailMember() {
    NewEntry<doc_kinds::Email>(false);
}
void CQuillmereDoc::OnNewPcFaxMember() {
    NewEntry<doc_kinds::PcFax>(true);
}
void CQuillmereDoc::OnNewFaxGroup() {
    NewGroup<doc_kinds::Fax>(false);
}
void CQuillmereDoc::OnNewEmailGroup() {
    NewGroup<doc_kinds::Email>(false);
}
void CQuillmereDoc::OnNewPcFaxGroup() {
    NewGroup<doc_kinds::PcFax>(true);
}

// Servers have no groups and carry share data, so they bypass NewEntry and its kinds. Their new id
// follows the user's mode, as for the other printer records.
void CQuillmereDoc::OnNewServerMember() {
    CAdrData current;
    m_History.GetCurrentData(&current);
    const int32_t id = current.GetFreeId(adr::kServer, AfterHighest());
    if (id < 1 || id > adr::kMaxServerId) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return;
    }
    CAdrMemberKvoServer entry;
    entry.SetId(uint16_t(id));
    EditServerMember(entry);
}

// Stores the entry, each group whose membership changed and, for a printer kind, the removal of
// the old id, all between one BeginEdit and EndEdit, so that one Undo takes back the lot. The
// result tells whether the dialog ran, not whether anything was stored: Cancel, no change and a
// refused BeginEdit also return 1.
template <class Kind> int CQuillmereDoc::EditEntryWithGroups(typename Kind::Entry& entry) {
    if (!Frame())
        return 0;
    using Entry = typename Kind::Entry;
    using Group = typename Kind::Group;
    CAdrData book;
    m_History.GetCurrentData(&book);
    // What was there, as far as it can be copied: a record the data model
    // refuses keeps what it had, and the dialog runs all the same.
    Entry old;
    try {
        old.Copy(&entry);
    } catch (int) {
    }
    // Filled in ascending group order. The comparison with new_groups below depends on order: {3,
    // 7} and {7, 3} count as a change.
    std::vector<uint16_t> old_groups;
    for (uint16_t g = 1; g <= Kind::kMaxGroupId; ++g)
        if (const Group* group = Kind::Groups(book).Lookup(g);
            group && group->IsMember(entry.GetId()))
            old_groups.push_back(g);

    std::vector<uint16_t> new_groups;
    if (Kind::RunEntry(Dialogs(), book, entry, new_groups) != kv::ui::IDOK)
        return 1;
    if (entry.IsEqual(&old) && new_groups == old_groups)
        return 1;
    if (!m_History.BeginEdit())
        return 1;
    Kind::Store(m_History, &entry);
    CDocListView* list = List();
    const uint16_t id = entry.GetId();
    for (uint16_t g = 1; g <= Kind::kMaxGroupId; ++g) {
        const Group* source = Kind::Groups(book).Lookup(g);
        if (!source)
            continue;
        // Lookup gives a pointer to a const record inside the book copy, so the membership is
        // changed on a separate group and stored from there.
        Group group(source);
        const bool was_member = group.IsMember(id);
        group.RemoveMember(id);
        // A full group keeps its members; the entry is stored without it.
        if (std::find(new_groups.begin(), new_groups.end(), g) != new_groups.end())
            group.AddMember(id);
        // Compares the outcome, not the wish: an entry that could not join a full group leaves
        // was_member and IsMember both false, and the group is neither stored nor stamped.
        if (group.IsMember(id) == was_member)
            continue;
        if constexpr (Kind::kStamped)
            group.m_tUpdated = AdrTimeService().Now();
        Kind::Store(m_History, &group);
        if (list)
            Kind::ShowRow(*list, group);
    }
    if constexpr (Kind::kPrinter) {
        // The dialog changed the id: the old id goes from the book and its groups.
        if (id != old.GetId()) {
            m_History.DeleteRecord(Kind::kEntry, old.GetId());
            if (list)
                list->DeleteItemByData(row_code::Make(Kind::kEntry, old.GetId()));
        }
        m_bPrinterModified = 1;
    } else {
        m_bPcFaxModified = 1;
    }
    CAdrData before;
    // Only now is there a before snapshot to compare with; the list and tree are brought up to
    // date from it.
    if (m_History.EndEdit(&before)) {
        ShowStep(Kind::kEntry, before);
        if (!Kind::kPrinter && list)
            list->RedrawRows();
    }
    return 1;
}

int CQuillmereDoc::EditFaxMember(CAdrMemberKvoFax& entry) {
    return EditEntryWithGroups<doc_kinds::Fax>(entry);
}
int CQuillmereDoc::EditEmailMember(CAdrMemberKvoEmail& entry) {
    return EditEntryWithGroups<doc_kinds::Email>(entry);
}
int CQuillmereDoc::EditPcFaxMember(CAdrMemberPcFax& entry) {
    return EditEntryWithGroups<doc_kinds::PcFax>(entry);
}

// Like the other edit routines, but the record comes with share data, which the dialog can change
// on its own. The entry and its share are therefore compared separately, and a change in either
// one makes a step.
int CQuillmereDoc::EditServerMember(CAdrMemberKvoServer& entry) {
    if (!Frame())
        return 0;
    CAdrData book;
    m_History.GetCurrentData(&book);
    CAdrMemberKvoServer old;
    try {
        old.Copy(&entry);
    } catch (int) {
    }
    CAdrMemberKvoServer stored;
    CAdrShareData share; // server id 0: the entry has none
    book.GetServerMember(entry.GetId(), &stored, &share);
    const CAdrShareData old_share(share);
    SetShareOwner();
    if (Dialogs().KvoServerMember(book, entry, share, m_Shares) != kv::ui::IDOK)
        return 1;
    if (entry.IsEqual(&old) && share.IsEqual(&old_share, 0))
        return 1;
    if (!m_History.BeginEdit())
        return 1;
    // Share data counts only when it has both a server id and a share name; otherwise null is
    // passed and the server is stored without a share.
    const CAdrShareData* with =
        share.m_nServerId != 0 && !share.m_strShareName.empty() ? &share : nullptr;
    // A changed id goes through MoveServerMember, which is given the old record as well, instead
    // of a store followed by DeleteRecord as for entries with groups.
    if (entry.GetId() == old.GetId())
        m_History.SetServerMember(&entry, with);
    else
        m_History.MoveServerMember(&entry, &old, with);
    m_bPrinterModified = 1;
    CAdrData before;
    if (m_History.EndEdit(&before))
        ShowStep(adr::kServer, before);
    return 1;
}

// The mirror of EditEntryWithGroups: here the group is what the user edits, and the entries whose
// membership changed are stored along with it in the same step.
template <class Kind> int CQuillmereDoc::EditGroup(typename Kind::Group& group) {
    if (!Frame())
        return 0;
    using Entry = typename Kind::Entry;
    using Group = typename Kind::Group;
    CAdrData book;
    m_History.GetCurrentData(&book);
    Group old;
    try {
        old.Copy(&group);
    } catch (int) {
    }
    if (Kind::RunGroup(Dialogs(), book, group) != kv::ui::IDOK)
        return 1;
    if (group.IsEqual(&old))
        return 1;
    if (!m_History.BeginEdit())
        return 1;
    Kind::Store(m_History, &group);
    CDocListView* list = List();
    std::vector<uint16_t> changed;
    // Compares the group as it was with the group as edited. Entries that the edit did not touch
    // are not stored again and keep their stamp.
    CAdrGroup::GetChangedMembers(&old, &group, changed);
    for (uint16_t id : changed) {
        // A member id without an entry has no row to show as changed.
        const Entry* source = Kind::Entries(book).Lookup(id);
        if (!source)
            continue;
        // The record in the book copy is const, so the new stamp goes on a copy of it.
        Entry member(source);
        if constexpr (Kind::kStamped)
            member.m_tUpdated = AdrTimeService().Now();
        Kind::Store(m_History, &member);
        if (list)
            Kind::ShowRow(*list, member);
    }
    if constexpr (Kind::kPrinter) {
        if (group.GetId() != old.GetId()) {
            m_History.DeleteRecord(Kind::kGroup, old.GetId());
            if (list)
                list->DeleteItemByData(row_code::Make(Kind::kGroup, old.GetId()));
        }
        m_bPrinterModified = 1;
    } else {
        m_bPcFaxModified = 1;
    }
    CAdrData before;
    if (m_History.EndEdit(&before))
        ShowStep(Kind::kGroup, before);
    return 1;
}

int CQuillmereDoc::EditFaxGroup(CAdrGroupKvoFax& group) {
    return EditGroup<doc_kinds::Fax>(group);
}
int CQuillmereDoc::EditEmailGroup(CAdrGroupKvoEmail& group) {
    return EditGroup<doc_kinds::Email>(group);
}
int CQuillmereDoc::EditPcFaxGroup(CAdrGroupPcFax& group) {
    return EditGroup<doc_kinds::PcFax>(group);
}

// Edits the selected records one after another, each through its own dialog and as its own undo
// step. A record that is no longer in the book ends the whole run.
void CQuillmereDoc::OnEdit() {
    CDocListView* list = List();
    if (!list)
        return;
    for (uint32_t code : list->GetSelectedRowCodes()) {
        // Read anew for each record, so that a later dialog sees what the earlier ones stored.
        CAdrData book;
        if (!m_History.GetCurrentData(&book))
            return;
        const uint16_t id = row_code::IdOf(code);
        // The edit routine of the record's kind, over a copy from the book.
        bool found = false;
        // ForKind passes the member of CAdrData that holds the records of this kind; the type of
        // the copy then selects the EditRecord overload. A kind or id without a record leaves
        // found false.
        CAdrData::ForKind(row_code::KindOf(code), [&](auto records) {
            if (const auto* rec = (book.*records).Lookup(id)) {
                std::remove_cvref_t<decltype(*rec)> copy(rec);
                found = true;
                EditRecord(copy);
            }
        });
        if (!found)
            return;
    }
    list->OnItemChanged();
}

// Enabled for exactly one selected row while the list is the active view. The list is not touched
// when active is false, so a missing list is no problem here.
CCmdUiState CQuillmereDoc::OnUpdateEdit() {
    CDocFrame* frame = Frame();
    CDocListView* list = List();
    const bool active = frame && list && frame->GetActiveView() == CDocFrame::View::kList;
    return {active && list->GetSelectedRowCodes().size() == 1, false};
}

// Asks once and deletes the whole selection as one step. The rows may mix printer and PC-fax
// records, so the loss is tracked for each book and only the book that lost a record is marked.
void CQuillmereDoc::OnDelete() {
    if (Message(doc_string::kDeleteQuestion, kv::ui::MB_OKCANCEL | kv::ui::MB_ICONINFORMATION) !=
        kv::ui::IDOK)
        return;
    CDocListView* list = List();
    if (!list)
        return;
    bool began = false;
    bool printer_lost = false;
    bool pc_fax_lost = false;
    for (uint32_t code : list->GetSelectedRowCodes()) {
        // The step is opened at the first row, so an empty selection opens none; began makes sure
        // that EndEdit follows only a BeginEdit that worked.
        if (!began) {
            if (!m_History.BeginEdit())
                return;
            began = true;
        }
        const AdrKind kind = row_code::KindOf(code);
        if (kind == 0)
            continue;
        // A refused delete (the shared folder's question cancelled) keeps
        // the row, and its book keeps its mark as it was.
        if (!m_History.DeleteRecord(kind, row_code::IdOf(code)))
            continue;
        list->DeleteItemByData(code);
        (row_code::IsPrinterKind(kind) ? printer_lost : pc_fax_lost) = true;
    }
    if (printer_lost)
        m_bPrinterModified = 1;
    if (pc_fax_lost)
        m_bPcFaxModified = 1;
    CAdrData before;
    // The step has to be closed even when each row was skipped or refused. ShowChanges is used
    // rather than ShowStep, so the tree stays where the user is.
    if (began && m_History.EndEdit(&before))
        ShowChanges(before);
    list->UpdateStatusText();
}

CCmdUiState CQuillmereDoc::OnUpdateDelete() {
    CDocFrame* frame = Frame();
    CDocListView* list = List();
    const bool active = frame && list && frame->GetActiveView() == CDocFrame::View::kList;
    return {active && !list->GetSelectedRowCodes().empty(), false};
}
