// One whole address book in memory: the printer book (fax, e-mail and server
// entries with their share data, fax and e-mail groups, subject and body) and
// the PC-fax book (entries and groups), side by side.
//
// Records enter only as copies through the store operations and leave as
// copies through the copy-out operations; the book owns its own objects.
// Null arguments throw the integer 2 (the copy-outs answer 2 instead).
#pragma once

#include <cstdint>

#include "AddressBook/model/adr_group.h"
#include "AddressBook/model/adr_kind.h"
#include "AddressBook/model/adr_map.h"
#include "AddressBook/model/adr_member.h"
#include "AddressBook/model/adr_share_data.h"

class CAdrData {
public:
    CAdrData() = default;
    CAdrData(const CAdrData&) = delete;
    CAdrData& operator=(const CAdrData&) = delete;

    // Store operations: a fresh copy replaces the record of the same id.
    void SetFaxMember(const CAdrMemberKvoFax* entry);
    void SetEmailMember(const CAdrMemberKvoEmail* entry);
    void SetPcFaxMember(const CAdrMemberPcFax* entry);
    // With share data whose server id is not 0, a copy of it is stored under
    // the entry's id; otherwise the entry's share data is removed.
    void SetServerMember(const CAdrMemberKvoServer* entry, const CAdrShareData* share);
    void SetFaxGroup(const CAdrGroupKvoFax* group);
    void SetEmailGroup(const CAdrGroupKvoEmail* group);
    void SetPcFaxGroup(const CAdrGroupPcFax* group);

    // Copy-outs: 0 copied, 4 no such record, 2 no object given.
    int32_t GetFaxMember(uint16_t id, CAdrMemberKvoFax* out) const;
    int32_t GetEmailMember(uint16_t id, CAdrMemberKvoEmail* out) const;
    int32_t GetPcFaxMember(uint16_t id, CAdrMemberPcFax* out) const;
    // share (may be null) receives the entry's share data when there is any.
    int32_t GetServerMember(uint16_t id, CAdrMemberKvoServer* out, CAdrShareData* share) const;
    int32_t GetFaxGroup(uint16_t id, CAdrGroupKvoFax* out) const;
    int32_t GetEmailGroup(uint16_t id, CAdrGroupKvoEmail* out) const;
    int32_t GetPcFaxGroup(uint16_t id, CAdrGroupPcFax* out) const;

    // Subject and body: the two texts only.
    void SetSubComm(const CAdrSubComm* src);
    void GetSubComm(CAdrSubComm* out) const;

    // The one place a record kind meets its map: calls f with the pointer
    // to the CAdrData member that holds kind's records (fax, e-mail, server
    // and PC-fax entries, fax, e-mail and PC-fax groups) and answers true;
    // false, without calling f, for a code that names no record kind. The
    // look-ups by kind go through it, so a new kind is added here alone.
    template <class F> static bool ForKind(AdrKind kind, F&& f) {
        switch (kind) {
        case adr::kFax:
            f(&CAdrData::m_FaxMembers);
            return true;
        case adr::kEmail:
            f(&CAdrData::m_EmailMembers);
            return true;
        case adr::kServer:
            f(&CAdrData::m_ServerMembers);
            return true;
        case adr::kPcFax:
            f(&CAdrData::m_PcFaxMembers);
            return true;
        case adr::kFaxGroup:
            f(&CAdrData::m_FaxGroups);
            return true;
        case adr::kEmailGroup:
            f(&CAdrData::m_EmailGroups);
            return true;
        case adr::kPcFaxGroup:
            f(&CAdrData::m_PcFaxGroups);
            return true;
        default:
            return false;
        }
    }

    // Whether the book holds the record of kind and id.
    bool Contains(AdrKind kind, uint16_t id) const;
    // The change mark of the record of kind and id; 0 when there is none.
    int32_t GetChangeMark(AdrKind kind, uint16_t id) const;
    // Stores a copy of source's record of kind and id, a server entry
    // without share data (this book's for the id is dropped); false when
    // source has no such record.
    bool CopyRecordFrom(const CAdrData& source, AdrKind kind, uint16_t id);

    // Deletes every record of one kind (server entries with all share data);
    // other codes, subject and body included, change nothing.
    void ClearKind(AdrKind kind);
    // Deletes one record (a server entry with its share data). Groups keep
    // the id: the history's delete step takes it out of them.
    void RemoveRecord(AdrKind kind, uint16_t id);

    // Copies the source's records of the kinds in mask over this book's
    // (server entries with their share data). Records the source lacks stay.
    void CopyKinds(const CAdrData* source, AdrKind mask);
    // Sets the change mark of every record that other lacks or holds
    // differently. Marks are never cleared here; share data stays.
    void MarkChanges(const CAdrData* other);
    // Clears the change marks: selector 1 or 3 the printer book, 1 or 2 the
    // PC-fax book.
    void ClearChangeMarks(int selector);

    // The smallest free id, or with after_highest one past the highest id in
    // use (1 for an empty kind); -1 when there is none or kind is no record kind.
    int32_t GetFreeId(AdrKind kind, bool after_highest) const;
    // The number of free ids, or with after_highest of those above the
    // highest id in use; 0 for codes that name no record kind.
    int32_t GetFreeCount(AdrKind kind, bool after_highest) const;

    // Kind-wise equality by the records' IsEqual (marks and update times do
    // not count; share data is not compared).
    bool IsSameFax(const CAdrData* other) const;    // entries and groups
    bool IsSameEmail(const CAdrData* other) const;  // entries and groups
    bool IsSameServer(const CAdrData* other) const; // entries only
    bool IsSamePcFax(const CAdrData* other) const;  // entries and groups
    bool IsSameSubComm(const CAdrData* other) const;

    // Read by the views through lookups; changed only through the operations.
    CAdrMap<CAdrMemberKvoFax, adr::kMaxFaxId> m_FaxMembers;
    CAdrMap<CAdrMemberKvoEmail, adr::kMaxEmailId> m_EmailMembers;
    CAdrMap<CAdrMemberKvoServer, adr::kMaxServerId> m_ServerMembers;
    CAdrMap<CAdrMemberPcFax, adr::kMaxPcFaxId> m_PcFaxMembers;
    CAdrMap<CAdrGroupKvoFax, adr::kMaxFaxGroupId> m_FaxGroups;
    CAdrMap<CAdrGroupKvoEmail, adr::kMaxEmailGroupId> m_EmailGroups;
    CAdrMap<CAdrGroupPcFax, adr::kMaxPcFaxGroupId> m_PcFaxGroups;
    CAdrSubComm m_SubComm;
    CAdrMap<CAdrShareData, adr::kMaxServerId> m_ShareData;
};
