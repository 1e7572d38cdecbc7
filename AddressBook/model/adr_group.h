// Address groups: fax and e-mail groups of the printer book and groups of the
// PC-fax book. A group names its members by entry id only; it neither holds
// entries nor checks that the ids exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAdrGroup {
public:
    virtual ~CAdrGroup() = default;

    // Throws 2 and keeps the id when id lies outside the kind's range.
    void SetId(uint16_t id);
    uint16_t GetId() const { return m_nId; }
    std::u16string GetIdText() const; // "%03d"
    void SetName(const std::u16string& name) { m_strName = name; }
    std::u16string GetName() const { return m_strName; }

    // Adds id (any id) unless the group is full; an id already there stays.
    void AddMember(uint16_t id);
    // Removes id; an id that is not a member changes nothing.
    void RemoveMember(uint16_t id);
    bool IsMember(uint16_t id) const;
    uint16_t GetMemberCount() const { return uint16_t(m_Members.size()); }
    uint16_t GetFreeMemberCount() const { return uint16_t(limit_ - GetMemberCount()); }
    std::u16string GetMemberCountText() const; // string 61246, "(%d)"
    // The member ids, ascending.
    const std::vector<uint16_t>& GetMembers() const { return m_Members; }

    // The ids whose membership differs between a and b: first those of a
    // that b lacks, then those of b that a lacks. A null b leaves out as it
    // was; a null a throws 2.
    static void GetChangedMembers(const CAdrGroup* a, const CAdrGroup* b,
                                  std::vector<uint16_t>& out);

    int32_t m_nChangeMark = 0;

protected:
    CAdrGroup(uint16_t max_id, uint16_t max_member_id, uint16_t limit)
        : max_id_(max_id), max_member_id_(max_member_id), limit_(limit) {}
    CAdrGroup(const CAdrGroup&) = default;
    CAdrGroup(CAdrGroup&&) noexcept = default;
    CAdrGroup& operator=(const CAdrGroup&) = default;
    CAdrGroup& operator=(CAdrGroup&&) noexcept = default;

    // Id, name, then the members inside the member-id range (the limit is
    // not applied); the change mark is the caller's last step.
    void CopyBase(const CAdrGroup& src);
    // Ids, names and the members inside the member-id range.
    bool SameBase(const CAdrGroup& other) const;

private:
    // The members inside 1..max_member_id_, as a range of m_Members.
    std::pair<std::vector<uint16_t>::const_iterator, std::vector<uint16_t>::const_iterator>
    InRange() const;

    uint16_t max_id_;
    uint16_t max_member_id_;
    uint16_t limit_;
    uint16_t m_nId = 0;
    std::u16string m_strName;
    std::vector<uint16_t> m_Members; // sorted, unique
};

class CAdrGroupKvoFax : public CAdrGroup {
public:
    CAdrGroupKvoFax();
    explicit CAdrGroupKvoFax(const CAdrGroupKvoFax* src);
    void Copy(const CAdrGroupKvoFax* src);
    // Throws 2 for a null other.
    bool IsEqual(const CAdrGroupKvoFax* other) const;
};

class CAdrGroupKvoEmail : public CAdrGroup {
public:
    CAdrGroupKvoEmail();
    explicit CAdrGroupKvoEmail(const CAdrGroupKvoEmail* src);
    void Copy(const CAdrGroupKvoEmail* src);
    bool IsEqual(const CAdrGroupKvoEmail* other) const;
};

class CAdrGroupPcFax : public CAdrGroup {
public:
    CAdrGroupPcFax();
    explicit CAdrGroupPcFax(const CAdrGroupPcFax* src);
    void Copy(const CAdrGroupPcFax* src);
    // The update time is not compared.
    bool IsEqual(const CAdrGroupPcFax* other) const;
    std::u16string GetUpdatedOnText() const;

    // Seconds since 1970-01-01 00:00 UTC; 0 = none.
    int64_t m_tUpdated = 0;
};
