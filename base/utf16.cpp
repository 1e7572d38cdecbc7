/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. The three functions that take
 * UTF-8 share one decoder, next_code_point, and differ only in their answer to its kMalformed
 * result: replace it, give up with an empty output, or report false. The decoder moves the index
 * forward on every call, malformed or not, which is what ends their loops. The way back joins
 * surrogate pairs before encoding.
 */
#include "base/utf16.h"

#include <cstdint>

namespace kv {

namespace {

// Lies above U+10FFFF, so no decoded code point can equal it.
constexpr char32_t kMalformed = 0xFFFFFFFF;

bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u < 0xDC00;
}

bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u < 0xE000;
}

// The code point that starts at s[i], with i moved past it; kMalformed with
// i moved one byte on for a malformed sequence.
char32_t next_code_point(std::string_view s, size_t& i) {
    // Needs i < s.size(); the callers' loop conditions see to that, and it also keeps s.size() - i
    // below from wrapping.
    const uint8_t b = uint8_t(s[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) {
        ++i;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        len = 4;
    } else {
        ++i;
        return kMalformed;
    }
    // A sequence cut off by the end of the text: E2 82 as the last two bytes has len 3 but only 2
    // bytes left.
    if (len > s.size() - i) {
        ++i;
        return kMalformed;
    }
    for (size_t k = 1; k < len; ++k) {
        const uint8_t t = uint8_t(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: E2 41 gives one malformed result and then 'A'.
            ++i;
            return kMalformed;
        }
        c = c << 6 | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length. C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach,
    // so it is refused as overlong.
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++i;
        return kMalformed;
    }
    i += len;
    return c;
}

void put_utf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: 4 bits, then 6, then 6.
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a byte yields at most one unit, and four-byte sequences yield two.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        put_utf16(out, c == kMalformed ? 0xFFFD : c);
    }
    return out;
}

bool utf8_to_utf16_exact(std::string_view text, std::u16string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        if (c == kMalformed) {
            // Drops the part already converted, so a caller never sees half a text.
            out.clear();
            return false;
        }
        put_utf16(out, c);
    }
    return true;
}

bool utf8_valid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (next_code_point(text, i) == kMalformed) {
            return false;
        }
    }
    return true;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // Only a lower bound, since one unit can take up to three bytes; the string grows when needed.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // Undoes the split in put_utf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            c = 0xFFFD;
        }
        put_utf8(out, c);
    }
    return out;
}

size_t utf16_whole_prefix(std::u16string_view text, size_t most) {
    if (text.size() <= most) {
        return text.size();
    }
    // With the units 'A', D83D, DE00 and most = 2 the answer is 1. The test for most > 0 keeps
    // text[most - 1] inside the text.
    return most > 0 && is_high_surrogate(text[most - 1]) ? most - 1 : most;
}

} // namespace kv
