// What the container needs to know of each record type: its kind bit, the
// default limit of its list, its number field and member list if it has
// them, and the canonical order of its records.
#pragma once

#include <cstdint>

#include "IFDLL/abif_records.h"

namespace yarnstok {

template <class R> struct RecordTraits;

// Canonical order of records: the fields in layout order, the first
// difference deciding; numbers unsigned, times signed, texts by
// CompareText, member lists by count and then the counted members.
int CompareRecords(const CAbifMyFaxData& a, const CAbifMyFaxData& b);
int CompareRecords(const CAbifMyFaxGroupData& a, const CAbifMyFaxGroupData& b);
int CompareRecords(const CAbifFaxData& a, const CAbifFaxData& b);
int CompareRecords(const CAbifFaxGroupData& a, const CAbifFaxGroupData& b);
int CompareRecords(const CAbifEMailData& a, const CAbifEMailData& b);
int CompareRecords(const CAbifEMailGroupData& a, const CAbifEMailGroupData& b);
int CompareRecords(const CAbifServerAddressData& a, const CAbifServerAddressData& b);
int CompareRecords(const CAbifEMailSubjectData& a, const CAbifEMailSubjectData& b);
int CompareRecords(const CAbifEMailBodyData& a, const CAbifEMailBodyData& b);

struct NumberedEntry {
    static constexpr bool kNumbered = true;
    static constexpr bool kGroup = false;
    static constexpr U16Field kNumber{0};
};
template <const MembersField& M> struct NumberedGroup {
    static constexpr bool kNumbered = true;
    static constexpr bool kGroup = true;
    static constexpr U16Field kNumber{0};
    static constexpr const MembersField& kMembers = M;
};
struct Unnumbered {
    static constexpr bool kNumbered = false;
    static constexpr bool kGroup = false;
};

template <> struct RecordTraits<CAbifMyFaxData> : NumberedEntry {
    static constexpr uint32_t kKind = ABIF_KIND_MYFAX;
    static constexpr int32_t kDefaultLimit = 500;
};
template <> struct RecordTraits<CAbifMyFaxGroupData> : NumberedGroup<fields::myfax_group::members> {
    static constexpr uint32_t kKind = ABIF_KIND_MYFAX;
    static constexpr int32_t kDefaultLimit = 500;
};
template <> struct RecordTraits<CAbifFaxData> : NumberedEntry {
    static constexpr uint32_t kKind = ABIF_KIND_FAX;
    static constexpr int32_t kDefaultLimit = 200;
};
template <> struct RecordTraits<CAbifFaxGroupData> : NumberedGroup<fields::fax_group::members> {
    static constexpr uint32_t kKind = ABIF_KIND_FAX;
    static constexpr int32_t kDefaultLimit = 6;
};
template <> struct RecordTraits<CAbifEMailData> : NumberedEntry {
    static constexpr uint32_t kKind = ABIF_KIND_EMAIL;
    static constexpr int32_t kDefaultLimit = 100;
};
template <> struct RecordTraits<CAbifEMailGroupData> : NumberedGroup<fields::email_group::members> {
    static constexpr uint32_t kKind = ABIF_KIND_EMAIL;
    static constexpr int32_t kDefaultLimit = 10;
};
template <> struct RecordTraits<CAbifServerAddressData> : NumberedEntry {
    static constexpr uint32_t kKind = ABIF_KIND_SERVER;
    static constexpr int32_t kDefaultLimit = 32;
};
template <> struct RecordTraits<CAbifEMailSubjectData> : Unnumbered {
    static constexpr uint32_t kKind = ABIF_KIND_EMAIL_SUBJECT;
    static constexpr int32_t kDefaultLimit = 1;
};
template <> struct RecordTraits<CAbifEMailBodyData> : Unnumbered {
    static constexpr uint32_t kKind = ABIF_KIND_EMAIL_BODY;
    static constexpr int32_t kDefaultLimit = 1;
};

} // namespace yarnstok
