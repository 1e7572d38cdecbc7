/*
 * Applies edits to a working copy of the address book and keeps the results as snapshots for undo.
 * An operation that changes records needs an open edit, and edit_count_ steers its end: at 1
 * EndEdit drops the copy, above 1 it commits. Snapshots and share tables lie in two parallel
 * arrays indexed by current_, so each add, replace or remove is done on both. A sync kind has to
 * be set between BeginEdit, which resets it, and EndEdit; on a history that is not empty, Commit
 * then replaces the current snapshot and folds the older ones.
 */
#include "AddressBook/model/adr_history.h"

#include <new>
#include <type_traits>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "platform/ui/prompt.h"

namespace {

// Any selector other than 2 and 3 falls through to every kind, so 1 copies both books.
AdrKind MaskOfSelector(int selector) {
    return selector == 2 ? adr::kPcFaxBook : selector == 3 ? adr::kPrinterBook : adr::kEverything;
}

// The kinds ReplaceKinds and the fold empty before copying a book in.
void ClearBook(CAdrData& book, int selector) {
    // Selector 1 enters both branches. Groups are emptied along with the entries they name, so no
    // group is left pointing at emptied ids.
    if (selector == 1 || selector == 2) {
        book.ClearKind(adr::kPcFax);
        book.ClearKind(adr::kPcFaxGroup);
    }
    if (selector == 1 || selector == 3) {
        book.ClearKind(adr::kFax);
        book.ClearKind(adr::kFaxGroup);
        book.ClearKind(adr::kEmail);
        book.ClearKind(adr::kEmailGroup);
        book.ClearKind(adr::kServer);
    }
}

// Takes a deleted entry's id out of every group that names it, marking them.
template <class GroupMap, class StoreFn>
void RemoveFromGroups(const GroupMap& groups, uint16_t id, StoreFn store) {
    // Walks the ids rather than iterating, because store replaces a record in the very map being
    // read.
    for (uint16_t g = 1; g <= GroupMap::kMaxKey; ++g) {
        const auto* group = groups.Lookup(g);
        if (!group || !group->IsMember(id))
            continue;
        // The type expression strips pointer and const, so a const CAdrGroupKvoFax* yields a
        // CAdrGroupKvoFax built from it. A copy is changed and stored back because the pointer
        // from Lookup lasts only until its key is stored again.
        std::remove_cv_t<std::remove_pointer_t<decltype(group)>> copy(group);
        copy.RemoveMember(id);
        copy.m_nChangeMark = 1;
        store(copy);
    }
}

// Marks every existing entry a deleted group named: their group column changes.
template <class Group, class EntryMap, class StoreFn>
void MarkMembers(const Group& group, const EntryMap& entries, StoreFn store) {
    for (uint16_t member : group.GetMembers()) {
        const auto* entry = entries.Lookup(member);
        // A member id with no entry behind it is passed over, so marking never creates a record.
        if (!entry)
            continue;
        std::remove_cv_t<std::remove_pointer_t<decltype(entry)>> copy(entry);
        copy.m_nChangeMark = 1;
        store(copy);
    }
}

} // namespace

int32_t CAdrHistory::BeginEdit() {
    if (edit_count_ != 0)
        return 0;
    // Everything is built aside and taken over only when complete, so a
    // failure leaves no partial working copy.
    try {
        auto working = std::make_unique<CAdrData>();
        // On an empty history this copies nothing, and the edit starts from the new, empty book.
        GetCurrentData(working.get());
        auto table = std::make_unique<CTblMap>();
        if (const CTblMap* current = GetCurrentTable())
            CTblMap::Copy(*current, *table);
        // Room for the commit, so that it cannot fail halfway.
        snapshots_.Reserve(kMaxSnapshots + 1);
        // Eleven places, because Commit appends the new snapshot before it removes the oldest.
        tables_.Reserve(kMaxSnapshots + 1);
        working_ = std::move(working);
        working_table_ = std::move(table);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (int) {
        return 0;
    }
    edit_count_ = 1;
    // EndEdit resets the kind only by way of Commit, so a dropped edit can leave one behind. This
    // also means that a kind set before BeginEdit is lost.
    sync_kind_ = kSyncNone;
    return 1;
}

int32_t CAdrHistory::EndEdit(CAdrData* before) {
    if (edit_count_ == 0)
        return 0;
    // Nothing was recorded: no step arises, the steps open to Redo survive and before is not
    // filled.
    if (edit_count_ == 1) {
        working_.reset();
        working_table_.reset();
        edit_count_ = 0;
        return 0;
    }
    // Has to run ahead of Commit, after which the current snapshot is already the new state.
    if (before)
        GetCurrentData(before);
    Commit();
    edit_count_ = 0;
    return 1;
}

void CAdrHistory::Commit() {
    if (!working_)
        return;
    const uint16_t sync = sync_kind_;
    sync_kind_ = kSyncNone;
    // The first step becomes snapshot 0 whatever its sync kind, as there is nothing older to fold.
    if (snapshots_.IsEmpty()) {
        snapshots_.Add(std::move(working_));
        tables_.Add(std::move(working_table_));
        current_ = 0;
        return;
    }
    // A step after an Undo drops the steps Redo could have reached.
    while (snapshots_.GetSize() > size_t(current_) + 1) {
        // With five snapshots and current_ at 2, indexes 4 and 3 go and three remain. After the
        // loop current_ is the last index, which Fold and the append below rely on.
        snapshots_.RemoveAt(snapshots_.GetSize() - 1);
        tables_.RemoveAt(tables_.GetSize() - 1);
    }
    // A sync step adds nothing to undo: its state takes the place of the current snapshot.
    if (sync != kSyncNone) {
        snapshots_.SetAt(size_t(current_), std::move(working_));
        tables_.SetAt(size_t(current_), std::move(working_table_));
        Fold(sync);
        return;
    }
    snapshots_.Add(std::move(working_));
    tables_.Add(std::move(working_table_));
    // At the limit the append makes eleven; removing index 0 moves the others down, so current_
    // stays 9 and now names the new snapshot. Below the limit the index moves up instead.
    if (snapshots_.GetSize() > kMaxSnapshots) {
        snapshots_.RemoveAt(0);
        tables_.RemoveAt(0);
    } else {
        ++current_;
    }
}

// Expects the newest snapshot to be both the last and the current one, as Commit leaves it. After
// kSyncBoth nothing older is kept; after a one-book step the remaining older snapshots keep their
// own state of the other book.
void CAdrHistory::Fold(uint16_t sync) {
    if (snapshots_.GetSize() < 2)
        return;
    auto keep_only_newest = [this] {
        while (snapshots_.GetSize() > 1) {
            snapshots_.RemoveAt(0);
            tables_.RemoveAt(0);
        }
        current_ = 0;
    };
    if (sync == kSyncBoth) {
        keep_only_newest();
        return;
    }
    if (sync != kSyncPcFax && sync != kSyncPrinter)
        return;

    const CAdrData* newest = snapshots_[snapshots_.GetSize() - 1];
    const CTblMap* newest_table = tables_[tables_.GetSize() - 1];
    // Drop the older steps that changed only the synchronised book: after
    // the fold they would look like their successor.
    const CAdrData* ref = newest;
    const CTblMap* ref_table = newest_table;
    // Starts at the last but one and stops after 0 without wrapping the unsigned index: four
    // snapshots are visited as 2, 1, 0. Going down, a removal shifts only elements already
    // visited.
    for (size_t i = snapshots_.GetSize() - 1; i-- > 0;) {
        const CAdrData* s = snapshots_[i];
        const CTblMap* t = tables_[i];
        // Compares what the fold will not overwrite. The share table counts only for a PC-fax
        // step, because a printer step replaces it with the newest one.
        const bool only_synced_book_differs =
            sync == kSyncPcFax ? s->IsSameFax(ref) && s->IsSameEmail(ref) && s->IsSameServer(ref) &&
                                     s->IsSameSubComm(ref) && CTblMap::IsEqual(*t, *ref_table)
                               : s->IsSamePcFax(ref);
        if (only_synced_book_differs) {
            snapshots_.RemoveAt(i);
            tables_.RemoveAt(i);
            // One snapshot below the current one is gone, so the index follows. ref stays as it
            // is, so the next older snapshot is compared with the one that will be its neighbour.
            --current_;
        } else {
            ref = s;
            ref_table = t;
        }
    }
    // The older snapshots take the synchronised book as saved or read. It
    // replaces theirs as a whole: a record deleted before the save must not
    // come back with an Undo and be written again by the next save.
    const int selector = sync == kSyncPcFax ? 2 : 3;
    try {
        // Stops short of the last element, which is the source of the copies.
        for (size_t i = 0; i + 1 < snapshots_.GetSize(); ++i) {
            CAdrData* s = snapshots_[i];
            ClearBook(*s, selector);
            s->CopyKinds(newest, MaskOfSelector(selector));
            if (sync == kSyncPrinter)
                CTblMap::Copy(*newest_table, *tables_[i]);
        }
    } catch (const std::bad_alloc&) {
        // A half-folded snapshot would show a book that never existed;
        // without memory to finish, nothing older is kept.
        keep_only_newest();
    }
}

int32_t CAdrHistory::GetCurrentData(CAdrData* target) const {
    const CAdrData* current = GetCurrentSnapshot();
    if (!current || !target)
        return 0;
    target->CopyKinds(current, adr::kEverything);
    return 1;
}

// The index is -1 while the history is empty. The history owns the returned object, and a later
// commit may delete it, so callers should not hold the pointer across EndEdit.
const CAdrData* CAdrHistory::GetCurrentSnapshot() const {
    return current_ >= 0 ? snapshots_[size_t(current_)] : nullptr;
}

const CTblMap* CAdrHistory::GetCurrentTable() const {
    return current_ >= 0 ? tables_[size_t(current_)] : nullptr;
}

// Moves the index only; the snapshots above it stay reachable by Redo until a commit drops them.
bool CAdrHistory::Undo() {
    if (!CanUndo())
        return false;
    --current_;
    return true;
}

bool CAdrHistory::Redo() {
    if (!CanRedo())
        return false;
    ++current_;
    return true;
}

template <class T, class StoreFn> int32_t CAdrHistory::Record(const T* rec, StoreFn store) {
    if (edit_count_ == 0 || !working_)
        return 0;
    try {
        T copy;
        // Copy is called directly because the members' copying constructor swallows the integer it
        // throws. This way a null record or a bad id reaches the catch below, and nothing is
        // stored.
        copy.Copy(rec);
        copy.m_nChangeMark = 1;
        store(copy);
    } catch (int) {
        return 0;
    }
    // Raised only after the store succeeded, so a refused record alone does not make EndEdit
    // commit.
    ++edit_count_;
    return 1;
}

int32_t CAdrHistory::SetFaxMember(const CAdrMemberKvoFax* entry) {
    return Record(entry, [this](const CAdrMemberKvoFax& c) { working_->SetFaxMember(&c); });
}

int32_t CAdrHistory::SetEmailMember(const CAdrMemberKvoEmail* entry) {
    return Record(entry, [this](const CAdrMemberKvoEmail& c) { working_->SetEmailMember(&c); });
}

// Only the entry is copied and marked; share is passed on as given and may be null.
int32_t CAdrHistory::SetServerMember(const CAdrMemberKvoServer* entry, const CAdrShareData* share) {
    return Record(entry, [this, share](const CAdrMemberKvoServer& c) {
        working_->SetServerMember(&c, share);
    });
}

int32_t CAdrHistory::SetPcFaxMember(const CAdrMemberPcFax* entry) {
    return Record(entry, [this](const CAdrMemberPcFax& c) { working_->SetPcFaxMember(&c); });
}

int32_t CAdrHistory::SetFaxGroup(const CAdrGroupKvoFax* group) {
    return Record(group, [this](const CAdrGroupKvoFax& c) { working_->SetFaxGroup(&c); });
}

int32_t CAdrHistory::SetEmailGroup(const CAdrGroupKvoEmail* group) {
    return Record(group, [this](const CAdrGroupKvoEmail& c) { working_->SetEmailGroup(&c); });
}

int32_t CAdrHistory::SetPcFaxGroup(const CAdrGroupPcFax* group) {
    return Record(group, [this](const CAdrGroupPcFax& c) { working_->SetPcFaxGroup(&c); });
}

int32_t CAdrHistory::SetSubComm(const CAdrSubComm* texts) {
    return Record(texts, [this](const CAdrSubComm& c) { working_->SetSubComm(&c); });
}

int32_t CAdrHistory::MoveServerMember(const CAdrMemberKvoServer* moved,
                                      const CAdrMemberKvoServer* old, const CAdrShareData* share) {
    if (edit_count_ == 0 || !working_)
        return 0;
    try {
        // Refuses a missing old entry before anything is stored, by the same path as a bad id.
        if (!old)
            throw int(adr::kBadArgument);
        CAdrMemberKvoServer copy;
        copy.Copy(moved);
        copy.m_nChangeMark = 1;
        const uint16_t old_id = old->GetId();
        const uint16_t new_id = copy.GetId();
        working_->SetServerMember(&copy, share);
        // With the id unchanged, removing the old id would delete the entry
        // just stored.
        if (old_id != new_id) {
            working_->RemoveRecord(adr::kServer, old_id);
            // The share number is read before the old key is overwritten. If the entry moves from
            // id 3 to 7 with share number 2, and both ids are below the keep base, the table ends
            // with 0 under 3 and 2 under 7.
            uint16_t number = 0;
            if (!working_table_->Lookup(old_id, number))
                number = 0;
            const uint16_t base = working_table_->GetKeepBase();
            if (old_id < base)
                working_table_->SetAt(old_id, 0);
            if (new_id < base)
                working_table_->SetAt(new_id, number);
        }
    } catch (int) {
        return 0;
    }
    ++edit_count_;
    return 1;
}

// Reads the entry from the current snapshot, not the working copy, so the question rests on the
// state before this edit. The snapshot is used unchecked: the caller must make sure the history is
// not empty. Any answer but Cancel lets the delete go on.
bool CAdrHistory::AskDeleteShared(uint16_t id) {
    CAdrMemberKvoServer entry;
    CAdrShareData share;
    if (GetCurrentSnapshot()->GetServerMember(id, &entry, &share) != 0)
        return true;
    if (share.m_nServerId == 0 || !share.m_bShared)
        return true;
    const std::u16string text = AdrFormat(AdrLoadString(adr_string::kShareDeletePrompt),
                                          {share.m_strLocalFolder, share.m_strShareName});
    const int answer =
        kv::ui::MessageBoxById(nullptr, adr_string::kShareDeletePrompt, Utf16ToUtf8(text),
                               Utf16ToUtf8(AdrLoadString(adr_string::kAppTitle)),
                               kv::ui::MB_YESNOCANCEL | kv::ui::MB_ICONINFORMATION);
    if (answer == kv::ui::IDCANCEL)
        return false;
    // No: the folder stays shared; the printer save turns the kept record
    // into one the editor no longer shares itself.
    if (answer == kv::ui::IDNO)
        working_table_->AddKeep(share.m_nShareNumber);
    return true;
}

int32_t CAdrHistory::DeleteRecord(AdrKind kind, uint16_t id) {
    if (edit_count_ == 0 || !working_)
        return 0;
    // A record that is not there is not deleted: no step is counted.
    if (!working_->Contains(kind, id))
        return 0;
    CAdrData& w = *working_;
    try {
        switch (kind) {
        case adr::kFax:
            RemoveFromGroups(w.m_FaxGroups, id,
                             [&](const CAdrGroupKvoFax& g) { w.SetFaxGroup(&g); });
            break;
        case adr::kEmail:
            RemoveFromGroups(w.m_EmailGroups, id,
                             [&](const CAdrGroupKvoEmail& g) { w.SetEmailGroup(&g); });
            break;
        case adr::kPcFax:
            RemoveFromGroups(w.m_PcFaxGroups, id,
                             [&](const CAdrGroupPcFax& g) { w.SetPcFaxGroup(&g); });
            break;
        case adr::kFaxGroup:
            // The dereference relies on the Contains check above, since Lookup gives null for a
            // missing id.
            MarkMembers(*w.m_FaxGroups.Lookup(id), w.m_FaxMembers,
                        [&](const CAdrMemberKvoFax& e) { w.SetFaxMember(&e); });
            break;
        case adr::kEmailGroup:
            MarkMembers(*w.m_EmailGroups.Lookup(id), w.m_EmailMembers,
                        [&](const CAdrMemberKvoEmail& e) { w.SetEmailMember(&e); });
            break;
        case adr::kPcFaxGroup:
            MarkMembers(*w.m_PcFaxGroups.Lookup(id), w.m_PcFaxMembers,
                        [&](const CAdrMemberPcFax& e) { w.SetPcFaxMember(&e); });
            break;
        case adr::kServer: {
            // Without a snapshot AskDeleteShared has nothing to read, so the delete is refused.
            if (snapshots_.IsEmpty())
                return 0;
            if (!AskDeleteShared(id))
                return 0;
            break;
        }
        default:
            break;
        }
    } catch (int) {
        return 0;
    }
    // Comes last because MarkMembers still reads the member list of the group being deleted.
    w.RemoveRecord(kind, id);
    ++edit_count_;
    return 1;
}

// Only sets the id on the caller's record. The working copy does not hold that id until the record
// is stored with the matching Set operation.
template <class T> int32_t CAdrHistory::AssignId(T* rec, AdrKind kind, bool after_highest) {
    if (!rec || !working_)
        return 0;
    const int32_t id = working_->GetFreeId(kind, after_highest);
    // Checked before the cast to 16 bits, which would turn 65537 into 1. For kFax, 201 is refused
    // because 200 is the highest id; a code that names no record kind has a maximum of 0, so any
    // id is refused.
    if (id <= 0 || id > adr::MaxIdOfKind(kind))
        return 0;
    try {
        rec->SetId(uint16_t(id));
    } catch (int) {
        return 0;
    }
    return 1;
}

int32_t CAdrHistory::AssignFaxId(CAdrMemberKvoFax* entry, bool after_highest) {
    return AssignId(entry, adr::kFax, after_highest);
}
int32_t CAdrHistory::AssignEmailId(CAdrMemberKvoEmail* entry, bool after_highest) {
    return AssignId(entry, adr::kEmail, after_highest);
}
int32_t CAdrHistory::AssignServerId(CAdrMemberKvoServer* entry, bool after_highest) {
    return AssignId(entry, adr::kServer, after_highest);
}
int32_t CAdrHistory::AssignPcFaxId(CAdrMemberPcFax* entry) {
    return AssignId(entry, adr::kPcFax, false);
}
int32_t CAdrHistory::AssignFaxGroupId(CAdrGroupKvoFax* group, bool after_highest) {
    return AssignId(group, adr::kFaxGroup, after_highest);
}
int32_t CAdrHistory::AssignEmailGroupId(CAdrGroupKvoEmail* group, bool after_highest) {
    return AssignId(group, adr::kEmailGroup, after_highest);
}
int32_t CAdrHistory::AssignPcFaxGroupId(CAdrGroupPcFax* group) {
    return AssignId(group, adr::kPcFaxGroup, false);
}

int32_t CAdrHistory::ReloadKinds(int selector, int mode, const CAdrData* source) {
    if (edit_count_ == 0 || !working_)
        return 0;
    try {
        working_->CopyKinds(source, MaskOfSelector(selector));
        // Counted before the marking, because the copy has already changed the working book.
        ++edit_count_;
        // With an empty history mode 1 has nothing to compare with and marks nothing. Modes other
        // than 1 and 2 leave the marks as CopyKinds left them.
        if (mode == 1) {
            if (const CAdrData* current = GetCurrentSnapshot())
                working_->MarkChanges(current);
        } else if (mode == 2) {
            working_->ClearChangeMarks(selector);
        }
    } catch (int) {
        return 0;
    }
    return 1;
}

int32_t CAdrHistory::ReplaceKinds(int selector, const CAdrData* source, int mode) {
    // Without a source nothing may be emptied: the edit could still commit.
    if (edit_count_ == 0 || !working_ || !source)
        return 0;
    ClearBook(*working_, selector);
    return ReloadKinds(selector, mode, source);
}

// The share list lies outside the snapshots, so neither Undo nor a dropped edit takes back a
// change to it.
void CAdrHistory::AddShareData(const CAdrShareData* share) {
    share_list_.Add(std::make_unique<CAdrShareData>(share));
}

int32_t CAdrHistory::GetShareList(CAdrArray<CAdrShareData>* list) const {
    if (!list)
        return 0;
    list->DeleteAll();
    for (size_t i = 0; i < share_list_.GetSize(); ++i)
        list->Add(std::make_unique<CAdrShareData>(share_list_[i]));
    return 1;
}

void CAdrHistory::SetShareList(const CAdrArray<CAdrShareData>& list) {
    // Copying the list onto itself would empty it first and lose every record.
    if (&list == &share_list_)
        return;
    share_list_.DeleteAll();
    for (size_t i = 0; i < list.GetSize(); ++i)
        share_list_.Add(std::make_unique<CAdrShareData>(list[i]));
}

// Writes links to the working table, but book may be any book. It does not raise edit_count_, so
// attaching alone gives EndEdit nothing to commit.
int32_t CAdrHistory::AttachShareData(CAdrData* book) {
    if (edit_count_ == 0 || !working_table_ || !book)
        return 0;
    uint16_t number = 0;
    // Numbers start at 1, since 0 in the table means no share. Null elements use up no number: a
    // list of A, null, B gives A 1 and B 2.
    for (size_t i = 0; i < share_list_.GetSize(); ++i)
        if (CAdrShareData* s = share_list_[i])
            s->m_nShareNumber = ++number;
    const uint16_t base = working_table_->GetKeepBase();
    try {
        for (uint16_t id = 1; id <= adr::kMaxServerId; ++id) {
            const CAdrMemberKvoServer* entry = book->m_ServerMembers.Lookup(id);
            if (!entry)
                continue;
            const CAdrShareData* match = nullptr;
            // The first matching record wins; the loop condition ends the search there.
            for (size_t i = 0; i < share_list_.GetSize() && !match; ++i) {
                const CAdrShareData* s = share_list_[i];
                if (s && s->MatchesServer(*entry))
                    match = s;
            }
            if (match) {
                // Only keys below the keep base are written as server links; the ones from it on
                // are left alone.
                if (match->m_nServerId < base)
                    working_table_->SetAt(match->m_nServerId, match->m_nShareNumber);
                book->SetServerMember(entry, match);
            } else {
                working_table_->SetAt(id, 0);
                book->SetServerMember(entry, nullptr);
            }
        }
    } catch (int) {
        return 0;
    }
    return 1;
}
