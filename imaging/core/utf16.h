// The imaging library's names for the suite's one UTF-8/UTF-16 converter,
// which lives below it in base/utf16.h (see there for what each does).
#pragma once

#include "base/utf16.h"

inline std::u16string rst_utf8_to_utf16(std::string_view text) {
    return kv::utf8_to_utf16(text);
}
inline bool rst_utf8_to_utf16_exact(std::string_view text, std::u16string& out) {
    return kv::utf8_to_utf16_exact(text, out);
}
inline bool rst_utf8_valid(std::string_view text) {
    return kv::utf8_valid(text);
}
inline std::string rst_utf16_to_utf8(std::u16string_view text) {
    return kv::utf16_to_utf8(text);
}
inline size_t rst_utf16_whole_prefix(std::u16string_view text, size_t most) {
    return kv::utf16_whole_prefix(text, most);
}
