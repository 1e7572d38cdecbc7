// The nine packed records in C++: their field places, checked against the
// packed structs of yarnstok.h at compile time, and helpers that read and
// write fields by byte copies. Code of the library and of its callers goes
// through these helpers: a pointer to a packed member would be misaligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "IFDLL/include/yarnstok.h"

namespace yarnstok {

struct U8Field {
    size_t offset;
};
struct U16Field {
    size_t offset;
};
struct I64Field {
    size_t offset;
};
// A zero-terminated UTF-16 text of at most units - 1 code units.
struct TextField {
    size_t offset;
    size_t units;
};
// A member count and the member-number array it counts into.
struct MembersField {
    size_t count_offset;
    size_t offset;
    size_t capacity;
};

namespace fields {
namespace myfax {
inline constexpr U16Field number{0};
inline constexpr TextField name{2, 33};
inline constexpr TextField phone{68, 51};
inline constexpr TextField company{170, 65};
inline constexpr TextField note{300, 255};
inline constexpr U8Field comm_mode{810};
inline constexpr I64Field update_time{811};
inline constexpr TextField reserved{819, 65};
} // namespace myfax
namespace myfax_group {
inline constexpr U16Field number{0};
inline constexpr TextField name{2, 33};
inline constexpr I64Field update_time{68};
inline constexpr MembersField members{76, 78, 30};
} // namespace myfax_group
namespace fax {
inline constexpr U16Field number{0};
inline constexpr TextField name{2, 33};
inline constexpr TextField fax{68, 51};
} // namespace fax
namespace fax_group {
inline constexpr U16Field number{0};
inline constexpr TextField name{2, 33};
inline constexpr MembersField members{68, 70, 200};
} // namespace fax_group
namespace email {
inline constexpr U16Field number{0};
inline constexpr TextField name{2, 33};
inline constexpr TextField address{68, 65};
} // namespace email
namespace email_group {
inline constexpr U16Field number{0};
inline constexpr MembersField members{2, 70, 10};
inline constexpr TextField name{4, 33};
} // namespace email_group
namespace server {
inline constexpr U16Field number{0};
inline constexpr U8Field type{2};
inline constexpr TextField name{3, 33};
inline constexpr TextField server{69, 65};
inline constexpr U16Field port{199};
inline constexpr TextField login{201, 98};
inline constexpr TextField password{397, 33};
inline constexpr TextField path{463, 97};
inline constexpr TextField share{657, 33};
} // namespace server
namespace email_subject {
inline constexpr TextField text{0, 51};
}
namespace email_body {
inline constexpr TextField text{0, 201};
}
} // namespace fields

// Field readers and writers over any record (or raw record bytes).
namespace detail {
inline const unsigned char* bytes(const void* r) {
    return static_cast<const unsigned char*>(r);
}
inline unsigned char* bytes(void* r) {
    return static_cast<unsigned char*>(r);
}
} // namespace detail

inline uint8_t GetField(const void* r, U8Field f) {
    return detail::bytes(r)[f.offset];
}
inline void SetField(void* r, U8Field f, uint8_t v) {
    detail::bytes(r)[f.offset] = v;
}
inline uint16_t GetField(const void* r, U16Field f) {
    const unsigned char* b = detail::bytes(r) + f.offset;
    return uint16_t(b[0] | b[1] << 8);
}
inline void SetField(void* r, U16Field f, uint16_t v) {
    unsigned char* b = detail::bytes(r) + f.offset;
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline int64_t GetField(const void* r, I64Field f) {
    const unsigned char* b = detail::bytes(r) + f.offset;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[i];
    return int64_t(v);
}
inline void SetField(void* r, I64Field f, int64_t value) {
    unsigned char* b = detail::bytes(r) + f.offset;
    uint64_t v = uint64_t(value);
    for (int i = 0; i < 8; ++i, v >>= 8)
        b[i] = uint8_t(v);
}
// The code unit at index i of a text field.
inline char16_t TextUnit(const void* r, TextField f, size_t i) {
    const unsigned char* b = detail::bytes(r) + f.offset + 2 * i;
    return char16_t(b[0] | b[1] << 8);
}
// The text up to its terminating zero (or the field's end when it has none).
std::u16string GetField(const void* r, TextField f);
// Stores the text cut to units - 1 code units and zeroes the rest of the field.
void SetField(void* r, TextField f, std::u16string_view text);
// Orders two texts unit by unit as unsigned values up to the first zero: a
// prefix comes first, upper case before lower case.
int CompareText(const void* a, const void* b, TextField f);

// Member numbers: the count as stored, and the members it names (a count
// beyond the array is taken as the array's capacity).
inline uint16_t GetMemberCount(const void* r, MembersField f) {
    return GetField(r, U16Field{f.count_offset});
}
size_t CountedMembers(const void* r, MembersField f);
std::vector<uint16_t> GetMembers(const void* r, MembersField f);
// Stores the count and the members (at most the capacity); the unused slots become 0.
void SetMembers(void* r, MembersField f, const std::vector<uint16_t>& members);

} // namespace yarnstok
