// The items of the device's data blocks: one packed record of the library
// each, numbers big-endian, texts UTF-8 in zero-filled fields.
//
// PabItem<R> knows the block kind of record type R, the size of its item and
// how to write one item and read one back. Used by CPabData only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "IFDLL/abif_records.h"
#include "IFDLL/pab_data.h"

namespace yarnstok::pab {

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline uint16_t GetU16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// A text field of an item: width bytes at offset, holding at most
// max_bytes - 1 bytes of text and a terminating zero.
struct TextSpot {
    size_t offset;
    size_t width;
    size_t max_bytes;
};

// Writes text as UTF-8, cut at the last whole character that leaves room
// for the zero; the rest of the field is zero.
void PutText(uint8_t* item, TextSpot spot, std::u16string_view text);
// The text of the field up to its first zero, or the whole field when it
// has none; invalid UTF-8 becomes U+FFFD.
std::u16string GetText(const uint8_t* item, TextSpot spot);
// Stores text in a record field, cut to the field's length at a whole
// character (a surrogate pair is never split).
void StoreText(void* record, TextField field, std::u16string_view text);

enum class ItemRead { ok, truncated, over_limit };

template <class R> struct PabItem;

template <> struct PabItem<CAbifEMailData> {
    static constexpr uint8_t kKind = PAB_KIND_EMAIL;
    static size_t Size(const CAbifEMailData&) { return PAB_EMAIL_ITEM_SIZE; }
    static void Write(const CAbifEMailData& r, uint8_t* out);
    static ItemRead Read(const uint8_t* p, size_t avail, CAbifEMailData& r, size_t& used);
};
template <> struct PabItem<CAbifEMailGroupData> {
    static constexpr uint8_t kKind = PAB_KIND_EMAILGROUP;
    static size_t Size(const CAbifEMailGroupData& r);
    static void Write(const CAbifEMailGroupData& r, uint8_t* out);
    static ItemRead Read(const uint8_t* p, size_t avail, CAbifEMailGroupData& r, size_t& used);
};
template <> struct PabItem<CAbifServerAddressData> {
    static constexpr uint8_t kKind = PAB_KIND_SERVER;
    static size_t Size(const CAbifServerAddressData&) { return PAB_SERVER_ITEM_SIZE; }
    static void Write(const CAbifServerAddressData& r, uint8_t* out);
    static ItemRead Read(const uint8_t* p, size_t avail, CAbifServerAddressData& r, size_t& used);
};
template <> struct PabItem<CAbifFaxData> {
    static constexpr uint8_t kKind = PAB_KIND_FAX;
    static size_t Size(const CAbifFaxData&) { return PAB_FAX_ITEM_SIZE; }
    static void Write(const CAbifFaxData& r, uint8_t* out);
    static ItemRead Read(const uint8_t* p, size_t avail, CAbifFaxData& r, size_t& used);
};
template <> struct PabItem<CAbifFaxGroupData> {
    static constexpr uint8_t kKind = PAB_KIND_FAXGROUP;
    static size_t Size(const CAbifFaxGroupData& r);
    static void Write(const CAbifFaxGroupData& r, uint8_t* out);
    static ItemRead Read(const uint8_t* p, size_t avail, CAbifFaxGroupData& r, size_t& used);
};
template <> struct PabItem<CAbifEMailSubjectData> {
    static constexpr uint8_t kKind = PAB_KIND_SUBJECT;
    static size_t Size(const CAbifEMailSubjectData&) { return PAB_SUBJECT_ITEM_SIZE; }
    static void Write(const CAbifEMailSubjectData& r, uint8_t* out);
    static ItemRead Read(const uint8_t* p, size_t avail, CAbifEMailSubjectData& r, size_t& used);
};
template <> struct PabItem<CAbifEMailBodyData> {
    static constexpr uint8_t kKind = PAB_KIND_BODY;
    static size_t Size(const CAbifEMailBodyData&) { return PAB_BODY_ITEM_SIZE; }
    static void Write(const CAbifEMailBodyData& r, uint8_t* out);
    static ItemRead Read(const uint8_t* p, size_t avail, CAbifEMailBodyData& r, size_t& used);
};

} // namespace yarnstok::pab
