/*
 * Holds one map of records per kind and serves them by id, storing and handing out copies.
 * Templates work on a single map; the class methods pick the map, either by name or through
 * ForKind, which passes a member pointer that is applied to this book or to another one. Server
 * entries need extra care because their share data lies in a second map under the same id, so
 * methods that store or delete an entry keep both in step. Change marks are set by comparing two
 * books id by id.
 */
#include "AddressBook/model/adr_data.h"

#include <utility>

namespace {

constexpr int kBad = adr::kBadArgument;

// Stores a copy of rec under its id, made with the copying constructor. The
// copy is complete before the old record goes, so a failed allocation leaves
// the book as it was.
template <class Map, class T> void Store(Map& map, const T* rec) {
    // The null check comes before the copy because the copying constructors may swallow the
    // integer that Copy throws and leave an empty record behind.
    if (!rec)
        throw int(kBad);
    T copy(rec);
    // The id is read in a step of its own, so the result does not depend on the order in which the
    // arguments of SetAt are evaluated.
    const uint16_t id = copy.GetId();
    map.SetAt(id, std::move(copy));
}

// The target is checked before the id, so a null target answers 2 even when the record is missing.
// An integer thrown by the record's Copy is not caught here and reaches the caller.
template <class Map, class T> int32_t CopyOut(const Map& map, uint16_t id, T* out) {
    if (!out)
        return 2;
    const T* rec = map.Lookup(id);
    if (!rec)
        return 4;
    out->Copy(rec);
    return 0;
}

// Records under 1..max in both maps that are equal by the classes' IsEqual.
template <class Map> bool SameMap(const Map& a, const Map& b) {
    // Walks the whole key range instead of the stored records. The 16-bit counter needs kMaxKey
    // below 65535; at 65535 it would wrap to 0 and the loop would not end.
    for (uint16_t id = 1; id <= Map::kMaxKey; ++id) {
        const auto* x = a.Lookup(id);
        const auto* y = b.Lookup(id);
        // True when exactly one of the books has the id. After this test x and y are both set or
        // both null.
        if (!x != !y)
            return false;
        if (x) {
            bool equal = false;
            // An IsEqual that throws an integer counts as a difference, so the comparison still
            // gives an answer.
            try {
                equal = x->IsEqual(y);
            } catch (int) {
            }
            if (!equal)
                return false;
        }
    }
    return true;
}

template <class Map> void CopyMap(Map& to, const Map& from) {
    for (uint16_t id = 1; id <= Map::kMaxKey; ++id)
        if (const auto* rec = from.Lookup(id))
            Store(to, rec);
}

// Works in one direction: an id found only in other has no record here that could carry a mark. To
// find such records, the caller has to mark the other book against this one.
template <class Map> void MarkMap(Map& mine, const Map& other) {
    for (uint16_t id = 1; id <= Map::kMaxKey; ++id) {
        auto* rec = mine.Lookup(id);
        if (!rec)
            continue;
        const auto* theirs = other.Lookup(id);
        bool equal = false;
        if (theirs) {
            try {
                equal = rec->IsEqual(theirs);
            } catch (int) {
            }
        }
        // Reached for a missing counterpart, a differing one and one whose IsEqual threw; equal
        // stays false in all three cases.
        if (!equal)
            rec->m_nChangeMark = 1;
    }
}

template <class Map> void ClearMarks(Map& map) {
    for (uint16_t id = 1; id <= Map::kMaxKey; ++id)
        if (auto* rec = map.Lookup(id))
            rec->m_nChangeMark = 0;
}

// With ids 1, 2 and 5 in use the answer is 3, or 6 with after_highest. If kMaxKey itself is in
// use, after_highest gives -1 even though smaller ids are free.
template <class Map> int32_t FreeId(const Map& map, bool after_highest) {
    if (!after_highest) {
        for (uint16_t id = 1; id <= Map::kMaxKey; ++id)
            if (!map.Lookup(id))
                return id;
        return -1;
    }
    for (uint16_t id = Map::kMaxKey; id >= 1; --id)
        if (map.Lookup(id))
            return id == Map::kMaxKey ? -1 : id + 1;
    return 1;
}

// Counts downwards, so with after_highest the first record met is the highest id and ends the
// count. With kMaxKey 10 and ids 1, 2 and 5 in use, that gives 5 (ids 10 to 6); without
// after_highest all gaps count, which gives 7.
template <class Map> int32_t FreeCount(const Map& map, bool after_highest) {
    int32_t n = 0;
    for (uint16_t id = Map::kMaxKey; id >= 1; --id) {
        if (map.Lookup(id)) {
            if (after_highest)
                return n;
        } else {
            ++n;
        }
    }
    return n;
}

} // namespace

void CAdrData::SetFaxMember(const CAdrMemberKvoFax* entry) {
    Store(m_FaxMembers, entry);
}
void CAdrData::SetEmailMember(const CAdrMemberKvoEmail* entry) {
    Store(m_EmailMembers, entry);
}
void CAdrData::SetPcFaxMember(const CAdrMemberPcFax* entry) {
    Store(m_PcFaxMembers, entry);
}
void CAdrData::SetFaxGroup(const CAdrGroupKvoFax* group) {
    Store(m_FaxGroups, group);
}
void CAdrData::SetEmailGroup(const CAdrGroupKvoEmail* group) {
    Store(m_EmailGroups, group);
}
void CAdrData::SetPcFaxGroup(const CAdrGroupPcFax* group) {
    Store(m_PcFaxGroups, group);
}

void CAdrData::SetServerMember(const CAdrMemberKvoServer* entry, const CAdrShareData* share) {
    if (!entry)
        throw int(kBad);
    // Both copies are made before either map is touched, so a failure while copying leaves the old
    // entry with its old share data.
    CAdrMemberKvoServer copy(entry);
    const uint16_t id = copy.GetId();
    if (share && share->m_nServerId != 0) {
        CAdrShareData share_copy(share);
        // The copy takes the entry's id, whatever nonzero id the caller's share data carried, so
        // its own id agrees with its key.
        share_copy.m_nServerId = id;
        m_ServerMembers.SetAt(id, std::move(copy));
        m_ShareData.SetAt(id, std::move(share_copy));
    } else {
        m_ServerMembers.SetAt(id, std::move(copy));
        // Without this, share data of an earlier entry with this id would attach itself to the new
        // one.
        m_ShareData.DeleteKey(id);
    }
}

int32_t CAdrData::GetFaxMember(uint16_t id, CAdrMemberKvoFax* out) const {
    return CopyOut(m_FaxMembers, id, out);
}
int32_t CAdrData::GetEmailMember(uint16_t id, CAdrMemberKvoEmail* out) const {
    return CopyOut(m_EmailMembers, id, out);
}
int32_t CAdrData::GetPcFaxMember(uint16_t id, CAdrMemberPcFax* out) const {
    return CopyOut(m_PcFaxMembers, id, out);
}
int32_t CAdrData::GetFaxGroup(uint16_t id, CAdrGroupKvoFax* out) const {
    return CopyOut(m_FaxGroups, id, out);
}
int32_t CAdrData::GetEmailGroup(uint16_t id, CAdrGroupKvoEmail* out) const {
    return CopyOut(m_EmailGroups, id, out);
}
int32_t CAdrData::GetPcFaxGroup(uint16_t id, CAdrGroupPcFax* out) const {
    return CopyOut(m_PcFaxGroups, id, out);
}

// The result tells only about the entry. When it has no share data, share keeps its former content
// and the answer is still 0, so a caller must preset share to tell the cases apart.
int32_t CAdrData::GetServerMember(uint16_t id, CAdrMemberKvoServer* out,
                                  CAdrShareData* share) const {
    const int32_t r = CopyOut(m_ServerMembers, id, out);
    if (r == 0 && share)
        if (const CAdrShareData* s = m_ShareData.Lookup(id))
            share->Copy(s);
    return r;
}

void CAdrData::SetSubComm(const CAdrSubComm* src) {
    if (!src)
        throw int(kBad);
    m_SubComm.Copy(src);
}

void CAdrData::GetSubComm(CAdrSubComm* out) const {
    if (!out)
        throw int(kBad);
    out->Copy(&m_SubComm);
}

bool CAdrData::Contains(AdrKind kind, uint16_t id) const {
    bool found = false;
    // The generic lambda is compiled once for each map type. A code that names no record kind
    // never calls it, so found keeps its starting value; the other look-ups by kind rely on the
    // same pattern.
    ForKind(kind, [&](auto map) { found = (this->*map).Lookup(id) != nullptr; });
    return found;
}

int32_t CAdrData::GetChangeMark(AdrKind kind, uint16_t id) const {
    int32_t mark = 0;
    ForKind(kind, [&](auto map) {
        if (const auto* rec = (this->*map).Lookup(id))
            mark = rec->m_nChangeMark;
    });
    return mark;
}

bool CAdrData::CopyRecordFrom(const CAdrData& source, AdrKind kind, uint16_t id) {
    bool copied = false;
    ForKind(kind, [&](auto map) {
        if (const auto* rec = (source.*map).Lookup(id)) {
            Store(this->*map, rec);
            copied = true;
        }
    });
    // Only after a successful copy: if the source lacks the record, this book's entry and its
    // share data both stay.
    if (copied && kind == adr::kServer)
        m_ShareData.DeleteKey(id);
    return copied;
}

void CAdrData::ClearKind(AdrKind kind) {
    ForKind(kind, [this](auto map) { (this->*map).DeleteAll(); });
    if (kind == adr::kServer)
        m_ShareData.DeleteAll();
}

void CAdrData::RemoveRecord(AdrKind kind, uint16_t id) {
    ForKind(kind, [this, id](auto map) { (this->*map).DeleteKey(id); });
    if (kind == adr::kServer)
        m_ShareData.DeleteKey(id);
}

// The mask may combine several kinds, unlike the single kind ForKind switches on, so each bit is
// tested by itself.
void CAdrData::CopyKinds(const CAdrData* source, AdrKind mask) {
    if (!source)
        throw int(kBad);
    if (source == this)
        return;
    if (mask & adr::kFax)
        CopyMap(m_FaxMembers, source->m_FaxMembers);
    if (mask & adr::kEmail)
        CopyMap(m_EmailMembers, source->m_EmailMembers);
    // Goes through SetServerMember instead of CopyMap so that share data travels along; a source
    // entry without any also removes what this book held under that id.
    if (mask & adr::kServer) {
        for (uint16_t id = 1; id <= adr::kMaxServerId; ++id)
            if (const auto* rec = source->m_ServerMembers.Lookup(id))
                SetServerMember(rec, source->m_ShareData.Lookup(id));
    }
    if (mask & adr::kPcFax)
        CopyMap(m_PcFaxMembers, source->m_PcFaxMembers);
    if (mask & adr::kFaxGroup)
        CopyMap(m_FaxGroups, source->m_FaxGroups);
    if (mask & adr::kEmailGroup)
        CopyMap(m_EmailGroups, source->m_EmailGroups);
    if (mask & adr::kPcFaxGroup)
        CopyMap(m_PcFaxGroups, source->m_PcFaxGroups);
    if (mask & adr::kSubComm) {
        // An integer thrown while copying subject and body is dropped, so the records copied above
        // stand and the caller sees no error.
        try {
            SetSubComm(&source->m_SubComm);
        } catch (int) {
        }
    }
}

// Subject and body get no mark here, and a server entry whose share data alone differs stays
// unmarked.
void CAdrData::MarkChanges(const CAdrData* other) {
    if (!other)
        throw int(kBad);
    if (other == this)
        return;
    MarkMap(m_FaxMembers, other->m_FaxMembers);
    MarkMap(m_EmailMembers, other->m_EmailMembers);
    MarkMap(m_ServerMembers, other->m_ServerMembers);
    MarkMap(m_PcFaxMembers, other->m_PcFaxMembers);
    MarkMap(m_FaxGroups, other->m_FaxGroups);
    MarkMap(m_EmailGroups, other->m_EmailGroups);
    MarkMap(m_PcFaxGroups, other->m_PcFaxGroups);
}

// Any other selector changes nothing.
void CAdrData::ClearChangeMarks(int selector) {
    if (selector == 1 || selector == 3) {
        ClearMarks(m_FaxMembers);
        ClearMarks(m_EmailMembers);
        ClearMarks(m_ServerMembers);
        ClearMarks(m_FaxGroups);
        ClearMarks(m_EmailGroups);
    }
    if (selector == 1 || selector == 2) {
        ClearMarks(m_PcFaxMembers);
        ClearMarks(m_PcFaxGroups);
    }
}

int32_t CAdrData::GetFreeId(AdrKind kind, bool after_highest) const {
    // Stays -1 for a code that names no record kind, the same answer as for a kind with no free
    // id.
    int32_t id = -1;
    ForKind(kind, [&](auto map) { id = FreeId(this->*map, after_highest); });
    return id;
}

int32_t CAdrData::GetFreeCount(AdrKind kind, bool after_highest) const {
    int32_t count = 0;
    ForKind(kind, [&](auto map) { count = FreeCount(this->*map, after_highest); });
    return count;
}

bool CAdrData::IsSameFax(const CAdrData* other) const {
    if (!other)
        throw int(kBad);
    return SameMap(m_FaxMembers, other->m_FaxMembers) && SameMap(m_FaxGroups, other->m_FaxGroups);
}

bool CAdrData::IsSameEmail(const CAdrData* other) const {
    if (!other)
        throw int(kBad);
    return SameMap(m_EmailMembers, other->m_EmailMembers) &&
           SameMap(m_EmailGroups, other->m_EmailGroups);
}

bool CAdrData::IsSameServer(const CAdrData* other) const {
    if (!other)
        throw int(kBad);
    return SameMap(m_ServerMembers, other->m_ServerMembers);
}

bool CAdrData::IsSamePcFax(const CAdrData* other) const {
    if (!other)
        throw int(kBad);
    return SameMap(m_PcFaxMembers, other->m_PcFaxMembers) &&
           SameMap(m_PcFaxGroups, other->m_PcFaxGroups);
}

// Unlike the record comparisons, this one catches nothing: an integer thrown by IsEqual would
// reach the caller.
bool CAdrData::IsSameSubComm(const CAdrData* other) const {
    if (!other)
        throw int(kBad);
    return m_SubComm.IsEqual(&other->m_SubComm);
}
