/*
 * Implements the groups as sorted lists of distinct entry ids, which the binary searches and set
 * differences here depend on. The base class does the work on id, name and members; each derived
 * class supplies its ranges and adds the change mark, and the PC-fax group also its update time.
 * Copying and comparing look only at members inside the valid id range, although adding accepts
 * any id.
 */
#include "AddressBook/model/adr_group.h"

#include <algorithm>

#include "AddressBook/model/adr_kind.h"
#include "AddressBook/model/adr_member.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/adr_time.h"

void CAdrGroup::SetId(uint16_t id) {
    if (id < 1 || id > max_id_)
        throw int(adr::kBadArgument);
    m_nId = id;
}

std::u16string CAdrGroup::GetIdText() const {
    return AdrIdText(GetId());
}

void CAdrGroup::AddMember(uint16_t id) {
    if (m_Members.size() >= limit_)
        return;
    // Finds the first member not below id, which is both the place of a duplicate and the
    // insertion point that keeps the order. With 2, 5, 9, adding 7 inserts before 9, and adding 5
    // changes nothing.
    auto it = std::lower_bound(m_Members.begin(), m_Members.end(), id);
    if (it == m_Members.end() || *it != id)
        m_Members.insert(it, id);
}

void CAdrGroup::RemoveMember(uint16_t id) {
    auto it = std::lower_bound(m_Members.begin(), m_Members.end(), id);
    // The search may stop at a larger id: removing 7 from 2, 5, 9 finds 9, which must stay.
    if (it != m_Members.end() && *it == id)
        m_Members.erase(it);
}

bool CAdrGroup::IsMember(uint16_t id) const {
    return std::binary_search(m_Members.begin(), m_Members.end(), id);
}

std::u16string CAdrGroup::GetMemberCountText() const {
    return AdrFormat(AdrLoadString(adr_string::kMemberCount), GetMemberCount());
}

void CAdrGroup::GetChangedMembers(const CAdrGroup* a, const CAdrGroup* b,
                                  std::vector<uint16_t>& out) {
    // Tested before a, so two null groups return quietly instead of throwing.
    if (!b)
        return;
    if (!a)
        throw int(adr::kBadArgument);
    out.clear();
    // Each call yields an ascending run, but the two together need not be sorted: a with 1, 3, 5
    // and b with 3, 4 give 1, 5, 4.
    std::set_difference(a->m_Members.begin(), a->m_Members.end(), b->m_Members.begin(),
                        b->m_Members.end(), std::back_inserter(out));
    std::set_difference(b->m_Members.begin(), b->m_Members.end(), a->m_Members.begin(),
                        a->m_Members.end(), std::back_inserter(out));
}

std::pair<std::vector<uint16_t>::const_iterator, std::vector<uint16_t>::const_iterator>
CAdrGroup::InRange() const {
    // With a highest member id of 200, the members 0, 1, 200, 201 give the range 1, 200. The
    // iterators hold only until m_Members changes.
    auto first = std::lower_bound(m_Members.begin(), m_Members.end(), uint16_t(1));
    auto last = std::upper_bound(first, m_Members.end(), max_member_id_);
    return {first, last};
}

void CAdrGroup::CopyBase(const CAdrGroup& src) {
    // Comes first because it can throw: a source whose id is out of range, such as the initial 0,
    // then leaves name and members untouched.
    SetId(src.m_nId);
    m_strName = src.m_strName;
    auto [first, last] = src.InRange();
    // src must be another object, since assigning a vector from its own range is not allowed; the
    // Copy methods return early for themselves.
    m_Members.assign(first, last);
}

bool CAdrGroup::SameBase(const CAdrGroup& other) const {
    if (m_nId != other.m_nId || m_strName != other.m_strName)
        return false;
    auto [a0, a1] = InRange();
    auto [b0, b1] = other.InRange();
    // The form with both ends also compares the lengths, so a list that is merely the beginning of
    // the other is not equal.
    return std::equal(a0, a1, b0, b1);
}

// As with the entries: the copying constructor keeps what a failed Copy set.
#define ADR_GROUP_COPYING_CONSTRUCTOR(Class)                                                       \
    Class::Class(const Class* src) : Class() {                                                     \
        try {                                                                                      \
            Copy(src);                                                                             \
        } catch (int) {                                                                            \
        }                                                                                          \
    }

CAdrGroupKvoFax::CAdrGroupKvoFax()
    : CAdrGroup(adr::kMaxFaxGroupId, adr::kMaxFaxId, adr::kFaxGroupLimit) {}
// A null source or one with a bad id raises no error here: Copy throws before it changes anything,
// and the result is an empty group with id 0.
ADR_GROUP_COPYING_CONSTRUCTOR(CAdrGroupKvoFax)

void CAdrGroupKvoFax::Copy(const CAdrGroupKvoFax* src) {
    if (!src)
        throw int(adr::kBadArgument);
    if (src == this)
        return;
    CopyBase(*src);
    m_nChangeMark = src->m_nChangeMark;
}

bool CAdrGroupKvoFax::IsEqual(const CAdrGroupKvoFax* other) const {
    if (!other)
        throw int(adr::kBadArgument);
    return other == this || SameBase(*other);
}

CAdrGroupKvoEmail::CAdrGroupKvoEmail()
    : CAdrGroup(adr::kMaxEmailGroupId, adr::kMaxEmailId, adr::kEmailGroupLimit) {}
ADR_GROUP_COPYING_CONSTRUCTOR(CAdrGroupKvoEmail)

void CAdrGroupKvoEmail::Copy(const CAdrGroupKvoEmail* src) {
    if (!src)
        throw int(adr::kBadArgument);
    if (src == this)
        return;
    CopyBase(*src);
    m_nChangeMark = src->m_nChangeMark;
}

bool CAdrGroupKvoEmail::IsEqual(const CAdrGroupKvoEmail* other) const {
    if (!other)
        throw int(adr::kBadArgument);
    return other == this || SameBase(*other);
}

CAdrGroupPcFax::CAdrGroupPcFax()
    : CAdrGroup(adr::kMaxPcFaxGroupId, adr::kMaxPcFaxId, adr::kPcFaxGroupLimit) {}
ADR_GROUP_COPYING_CONSTRUCTOR(CAdrGroupPcFax)

void CAdrGroupPcFax::Copy(const CAdrGroupPcFax* src) {
    if (!src)
        throw int(adr::kBadArgument);
    if (src == this)
        return;
    SetId(src->GetId()); // a bad id copies nothing, the update time included
    m_tUpdated = src->m_tUpdated;
    CopyBase(*src);
    m_nChangeMark = src->m_nChangeMark;
}

bool CAdrGroupPcFax::IsEqual(const CAdrGroupPcFax* other) const {
    if (!other)
        throw int(adr::kBadArgument);
    return other == this || SameBase(*other);
}

// A time of 0 is passed on like any other; its text is left to FormatDateTime.
std::u16string CAdrGroupPcFax::GetUpdatedOnText() const {
    return AdrTimeService().FormatDateTime(m_tUpdated);
}
