// UTF-8 <-> UTF-16 for the address data, whose texts are UTF-16: Quillmere's
// names for the suite's one converter (imaging/core/utf16.h).
#pragma once

#include <string>
#include <string_view>

#include "imaging/core/utf16.h"

// Each byte of a malformed sequence becomes U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view s) {
    return rst_utf8_to_utf16(s);
}
// Unpaired surrogates become U+FFFD.
inline std::string Utf16ToUtf8(std::u16string_view s) {
    return rst_utf16_to_utf8(s);
}
