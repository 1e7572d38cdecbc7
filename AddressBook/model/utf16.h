// UTF-8 <-> UTF-16 for the address data, whose texts are UTF-16: Quillmere's
// names for the suite's one converter (base/utf16.h).
#pragma once

#include <string>
#include <string_view>

#include "base/utf16.h"

// Each byte of a malformed sequence becomes U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view s) {
    return kv::utf8_to_utf16(s);
}
// Unpaired surrogates become U+FFFD.
inline std::string Utf16ToUtf8(std::u16string_view s) {
    return kv::utf16_to_utf8(s);
}
