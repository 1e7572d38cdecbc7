// UTF-8 <-> UTF-16 for the address data, whose texts are UTF-16.
#pragma once

#include <string>
#include <string_view>

// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
