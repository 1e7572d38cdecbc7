/*
 * Reads, writes and orders the text and member-list fields of packed records byte by byte, so
 * alignment does not matter. The field descriptor bounds each loop, whatever the record bytes
 * hold.
 */
#include "IFDLL/abif_records.h"

#include <algorithm>

namespace yarnstok {

std::u16string GetField(const void* r, TextField f) {
    std::u16string s;
    for (size_t i = 0; i < f.units; ++i) {
        char16_t c = TextUnit(r, f, i);
        if (c == 0)
            break;
        s.push_back(c);
    }
    return s;
}

void SetField(void* r, TextField f, std::u16string_view text) {
    unsigned char* b = detail::bytes(r) + f.offset;
    // Clearing the whole field first supplies the terminator and removes the tail of a longer
    // earlier text.
    std::memset(b, 0, 2 * f.units);
    const size_t n = std::min(text.size(), f.units - 1);
    for (size_t i = 0; i < n; ++i) {
        b[2 * i] = uint8_t(text[i]);
        b[2 * i + 1] = uint8_t(text[i] >> 8);
    }
}

int CompareText(const void* a, const void* b, TextField f) {
    for (size_t i = 0; i < f.units; ++i) {
        const char16_t x = TextUnit(a, f, i), y = TextUnit(b, f, i);
        if (x != y)
            return x < y ? -1 : 1;
        // Both units are equal here, so a zero ends both texts at once.
        if (x == 0)
            break;
    }
    return 0;
}

size_t CountedMembers(const void* r, MembersField f) {
    return std::min<size_t>(GetMemberCount(r, f), f.capacity);
}

std::vector<uint16_t> GetMembers(const void* r, MembersField f) {
    std::vector<uint16_t> m(CountedMembers(r, f));
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = GetField(r, U16Field{f.offset + 2 * i});
    return m;
}

void SetMembers(void* r, MembersField f, const std::vector<uint16_t>& members) {
    const size_t n = std::min(members.size(), f.capacity);
    // Stores the count after the cut: 12 members given to a 10-slot group are stored as 10, so
    // count and slots agree.
    SetField(r, U16Field{f.count_offset}, uint16_t(n));
    for (size_t i = 0; i < f.capacity; ++i)
        SetField(r, U16Field{f.offset + 2 * i}, i < n ? members[i] : uint16_t(0));
}

} // namespace yarnstok
