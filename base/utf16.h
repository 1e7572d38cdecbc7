// UTF-8 <-> UTF-16 for every part of the suite: the imaging library's PDF
// texts, the key store's hive files, the device emulator's items, Yarnstok's
// records and device items, Quillmere's address data. NUL units pass through
// as text; a byte order mark is text too (callers that read files strip it
// themselves).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Each byte of a malformed sequence (a stray continuation byte, a lead byte
// without its continuations, an overlong form, a surrogate, a value past
// U+10FFFF) becomes one U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The same for well-formed UTF-8 only: false (and out empty) for any
// malformed sequence.
bool utf8_to_utf16_exact(std::string_view text, std::u16string& out);

// True when text is well-formed UTF-8.
bool utf8_valid(std::string_view text);

// An unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// How many of text's first units fit in `most` without parting a surrogate
// pair: at most `most`, one less where the last kept unit would be a high
// surrogate whose partner is cut off.
size_t utf16_whole_prefix(std::u16string_view text, size_t most);

} // namespace kv
