// The editor's undo history and the keeper of its current address book.
//
// Every change is one step: a whole-book snapshot taken after the change.
// A command opens an edit (BeginEdit copies the current snapshot into a
// working copy), records its changes through the operations below and ends
// it (EndEdit commits the working copy, or drops it when nothing was
// recorded). At most ten snapshots are kept: the current state and nine
// steps to undo. A step that saves or reads a book carries a sync kind; its
// commit folds the older snapshots so that Undo never brings back a state
// of that book older than the file or the device.
//
// Beside each snapshot lies its share table (CTblMap), and the history
// keeps the list of share records of the share-data file.
#pragma once

#include <cstdint>
#include <memory>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_map.h"
#include "AddressBook/model/tbl_map.h"

class CAdrHistory {
public:
    static constexpr size_t kMaxSnapshots = 10;

    // Sync kinds of a step.
    static constexpr uint16_t kSyncNone = 0;
    static constexpr uint16_t kSyncBoth = 1;    // both books saved
    static constexpr uint16_t kSyncPcFax = 2;   // PC-fax book saved, opened or created
    static constexpr uint16_t kSyncPrinter = 3; // printer book saved or read

    CAdrHistory() = default;
    virtual ~CAdrHistory() = default;
    CAdrHistory(const CAdrHistory&) = delete;
    CAdrHistory& operator=(const CAdrHistory&) = delete;

    // The edit protocol. BeginEdit answers 0, leaving everything as it was,
    // when an edit is open or memory runs out. EndEdit answers 1 when it
    // committed a step; before (may be null) first receives the state
    // before the step.
    int32_t BeginEdit();
    int32_t EndEdit(CAdrData* before);
    bool IsEditing() const { return edit_count_ != 0; }
    // 0 no edit open, 1 open with nothing recorded, then +1 per change.
    int32_t GetEditCount() const { return edit_count_; }
    void SetSyncKind(uint16_t kind) { sync_kind_ = kind; }
    uint16_t GetSyncKind() const { return sync_kind_; }

    // Copies the current snapshot into target (a new, empty book); 0 when
    // the history is empty.
    int32_t GetCurrentData(CAdrData* target) const;
    const CAdrData* GetCurrentSnapshot() const;
    const CTblMap* GetCurrentTable() const;
    int32_t GetCurrentIndex() const { return current_; }
    size_t GetSnapshotCount() const { return snapshots_.GetSize(); }
    const CAdrData* GetSnapshot(size_t i) const { return snapshots_.GetAt(i); }
    const CTblMap* GetTable(size_t i) const { return tables_.GetAt(i); }
    // While an edit is open: the working copy and table; null otherwise.
    CAdrData* GetWorkingData() const { return working_.get(); }
    CTblMap* GetWorkingTable() const { return working_table_.get(); }

    // Undo and Redo move between snapshots and change nothing else.
    bool CanUndo() const { return current_ > 0; }
    bool CanRedo() const { return current_ >= 0 && size_t(current_) + 1 < snapshots_.GetSize(); }
    bool Undo();
    bool Redo();

    // Record operations, inside an edit: store a marked copy in the working
    // copy and count one change. 0 (nothing counted) when there is no edit,
    // or the record is null or has an id outside its kind's range.
    int32_t SetFaxMember(const CAdrMemberKvoFax* entry);
    int32_t SetEmailMember(const CAdrMemberKvoEmail* entry);
    int32_t SetServerMember(const CAdrMemberKvoServer* entry, const CAdrShareData* share);
    int32_t SetPcFaxMember(const CAdrMemberPcFax* entry);
    int32_t SetFaxGroup(const CAdrGroupKvoFax* group);
    int32_t SetEmailGroup(const CAdrGroupKvoEmail* group);
    int32_t SetPcFaxGroup(const CAdrGroupPcFax* group);
    int32_t SetSubComm(const CAdrSubComm* texts);

    // A server entry whose id changed: stores it under the new id, removes
    // the old id's entry and share data and moves the share-table link.
    int32_t MoveServerMember(const CAdrMemberKvoServer* moved, const CAdrMemberKvoServer* old,
                             const CAdrShareData* share);

    // Removes one record and takes a deleted entry out of its groups (a
    // deleted group marks its member entries). A server entry whose folder
    // is shared asks first: Yes removes, No removes and keeps the folder
    // shared, Cancel does nothing. 0 when nothing was removed, a missing
    // record included.
    int32_t DeleteRecord(AdrKind kind, uint16_t id);

    // A free id from the working copy, set on the record: 1, or 0 when there
    // is none (or no edit).
    int32_t AssignFaxId(CAdrMemberKvoFax* entry, bool after_highest);
    int32_t AssignEmailId(CAdrMemberKvoEmail* entry, bool after_highest);
    int32_t AssignServerId(CAdrMemberKvoServer* entry, bool after_highest);
    int32_t AssignPcFaxId(CAdrMemberPcFax* entry);
    int32_t AssignFaxGroupId(CAdrGroupKvoFax* group, bool after_highest);
    int32_t AssignEmailGroupId(CAdrGroupKvoEmail* group, bool after_highest);
    int32_t AssignPcFaxGroupId(CAdrGroupPcFax* group);

    // Whole-book steps. selector: 2 the PC-fax book, 3 the printer book,
    // anything else both. mode: 0 plain copy, 1 mark what changed against
    // the current snapshot, 2 clear the marks.
    int32_t ReloadKinds(int selector, int mode, const CAdrData* source);
    // Empties the selected kinds of the working copy first.
    int32_t ReplaceKinds(int selector, const CAdrData* source, int mode);

    // The share list.
    void AddShareData(const CAdrShareData* share);
    int32_t GetShareList(CAdrArray<CAdrShareData>* list) const;
    void SetShareList(const CAdrArray<CAdrShareData>& list);
    const CAdrArray<CAdrShareData>& ShareList() const { return share_list_; }
    // Numbers the share list, links its records to the book's server
    // entries (storing each entry back with its share data or without) and
    // records the links in the working table. Needs an open edit.
    int32_t AttachShareData(CAdrData* book);

private:
    void Commit();
    void Fold(uint16_t sync);
    template <class T, class StoreFn> int32_t Record(const T* rec, StoreFn store);
    template <class T> int32_t AssignId(T* rec, AdrKind kind, bool after_highest);
    // Asks before a shared folder's server entry goes; false on Cancel.
    bool AskDeleteShared(uint16_t id);

    CAdrArray<CAdrShareData> share_list_;
    CAdrArray<CAdrData> snapshots_;
    int32_t current_ = -1;
    CAdrArray<CTblMap> tables_;
    int32_t edit_count_ = 0;
    std::unique_ptr<CAdrData> working_;
    std::unique_ptr<CTblMap> working_table_;
    uint16_t sync_kind_ = kSyncNone;
};
