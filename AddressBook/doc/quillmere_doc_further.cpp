// The further commands: Undo and Redo, the e-mail subject and body, adding
// entries to a group at once, sorting and searching in the list, and the
// change marks the list draws.
#include <algorithm>
#include <iterator>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/doc_kinds.h"
#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_time.h"
#include "platform/ui/prompt.h"

// Refills the whole list, since the step taken back may have changed several kinds and there is no
// before snapshot here to narrow it down. If Undo reports false, the list is left alone.
void CQuillmereDoc::OnUndo() {
    if (m_History.Undo())
        if (CDocListView* list = List())
            list->RefreshList();
}

void CQuillmereDoc::OnRedo() {
    if (m_History.Redo())
        if (CDocListView* list = List())
            list->RefreshList();
}

// The texts are stored as a step of the printer book, and only when they differ from the copy
// taken before the dialog.
void CQuillmereDoc::OnEmailMessageSettings() {
    CAdrData book;
    m_History.GetCurrentData(&book);
    CAdrSubComm texts;
    book.GetSubComm(&texts);
    const CAdrSubComm old(texts);
    if (Dialogs().EmailSubComm(texts) != kv::ui::IDOK)
        return;
    if (texts.IsEqual(&old))
        return;
    if (!m_History.BeginEdit())
        return;
    m_History.SetSubComm(&texts);
    m_bPrinterModified = 1;
    // No before snapshot is asked for, because no list rows are refreshed for this step.
    m_History.EndEdit(nullptr);
}

// Adds the entries to the group in one step and returns 1 when at least one entry was stored, else
// 0. Ids that are already members are passed over; if that applies to all of them, no step is
// opened.
template <class Kind>
int CQuillmereDoc::AddToGroup(const std::vector<uint16_t>& ids, uint16_t group_id) {
    using Entry = typename Kind::Entry;
    using Group = typename Kind::Group;
    CAdrData book;
    m_History.GetCurrentData(&book);
    const Group* stored = Kind::Groups(book).Lookup(group_id);
    if (!stored || group_id == 0)
        return 0;
    Group group(stored);
    // Only ids that are not yet members need room. With five ids, two of them members, wanted is
    // 3: three free places are enough, and two lead to the kDataLimit message.
    const auto wanted =
        std::count_if(ids.begin(), ids.end(), [&](uint16_t id) { return !group.IsMember(id); });
    // All or nothing: entries that would fit are not added either.
    if (group.GetFreeMemberCount() < wanted) {
        Message(wanted == 1 ? doc_string::kMemberLimit : doc_string::kDataLimit, kv::ui::MB_OK);
        return 0;
    }
    // Taken once, so the entries and the group of this step carry the same stamp.
    const int64_t now = AdrTimeService().Now();
    bool opened = false;
    int recorded = 0;
    for (uint16_t id : ids) {
        if (group.IsMember(id))
            continue;
        group.AddMember(id);
        const Entry* source = Kind::Entries(book).Lookup(id);
        if (!source)
            continue;
        // Opened at the first id that has an entry, so a call that finds none leaves no empty step
        // in the history.
        if (!opened) {
            if (!m_History.BeginEdit())
                return 0;
            opened = true;
        }
        // Its group column changes: the entry is stored marked.
        Entry entry(source);
        if constexpr (Kind::kStamped)
            entry.m_tUpdated = now;
        recorded += Kind::Store(m_History, &entry);
    }
    if (!opened)
        return 0;
    // The group is written last, once it holds the added members, and only if an entry was
    // recorded; otherwise neither the stored group nor the modified mark changes.
    if (recorded > 0) {
        if constexpr (Kind::kStamped)
            group.m_tUpdated = now;
        Kind::Store(m_History, &group);
        (Kind::kPrinter ? m_bPrinterModified : m_bPcFaxModified) = 1;
    }
    CAdrData before;
    if (m_History.EndEdit(&before))
        ShowChanges(before);
    return recorded > 0;
}

int CQuillmereDoc::AddToFaxGroup(const std::vector<uint16_t>& ids, uint16_t group_id) {
    return AddToGroup<doc_kinds::Fax>(ids, group_id);
}
int CQuillmereDoc::AddToEmailGroup(const std::vector<uint16_t>& ids, uint16_t group_id) {
    return AddToGroup<doc_kinds::Email>(ids, group_id);
}
int CQuillmereDoc::AddToPcFaxGroup(const std::vector<uint16_t>& ids, uint16_t group_id) {
    return AddToGroup<doc_kinds::PcFax>(ids, group_id);
}

void CQuillmereDoc::OnSort(uint32_t id) {
    if (CDocListView* list = List())
        list->SortByCommand(id);
}

// A sort command is enabled only while its column is displayed, and checked when the list is
// sorted by that column.
CCmdUiState CQuillmereDoc::OnUpdateSort(uint32_t id) {
    const uint16_t column = SortCommandToColumn(id);
    const bool shown =
        std::find(m_ColumnOrder.begin(), m_ColumnOrder.end(), column) != m_ColumnOrder.end();
    CDocListView* list = List();
    return {shown, list && list->GetSortColumnId() == int(column)};
}

void CQuillmereDoc::OnSearch() {
    if (CDocListView* list = List())
        list->OnSearch();
}

// The order of kKinds is the contract with the callers, who pass a position and not an AdrKind:
// index 4 reads a fax group. Moving an element would return the marks of another kind.
int32_t CQuillmereDoc::GetChangeMark(int kind_index, uint16_t id) const {
    static constexpr AdrKind kKinds[] = {adr::kFax,       adr::kEmail,    adr::kServer,
                                         adr::kPcFax,     adr::kFaxGroup, adr::kEmailGroup,
                                         adr::kPcFaxGroup};
    const CAdrData* book = m_History.GetCurrentSnapshot();
    // The test for a negative index comes before the cast to size_t, which would turn -1 into a
    // huge value.
    if (!book || kind_index < 0 || size_t(kind_index) >= std::size(kKinds))
        return 0;
    return book->GetChangeMark(kKinds[kind_index], id);
}
