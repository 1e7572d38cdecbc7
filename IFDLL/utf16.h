// UTF-16 <-> UTF-8 for the library's texts: records and exports carry
// UTF-16, logs, prompts and paths UTF-8. Yarnstok's names for the suite's one
// converter (base/utf16.h): each byte of a malformed UTF-8 sequence and each
// unpaired surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "base/utf16.h"

namespace yarnstok {

inline std::string Utf16ToUtf8(std::u16string_view text) {
    return kv::utf16_to_utf8(text);
}
inline std::u16string Utf8ToUtf16(std::string_view text) {
    return kv::utf8_to_utf16(text);
}
// A zero-terminated UTF-16 text; null gives "".
inline std::u16string_view Utf16View(const char16_t* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace yarnstok
