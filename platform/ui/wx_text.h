// UTF-16 texts to and from wxString, for the programs and libraries whose
// texts are UTF-16 (header only; with wxWidgets).
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf16.h"

namespace kv::ui {

inline wxString ToWx(std::u16string_view text) {
    return wxString::FromUTF8(kv::utf16_to_utf8(text));
}
inline std::u16string FromWx(const wxString& text) {
    return kv::utf8_to_utf16(text.utf8_string());
}

// The same without loss: every UTF-16 unit survives the round trip, a lone
// surrogate included (it stays a code unit of its own in the wxString), so
// that a text shown and read back unchanged stores as it was.
inline wxString ToWxUnits(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(wchar_t(c));
        }
    }
    return wxString(out);
}
inline std::u16string FromWxUnits(const wxString& text) {
    std::u16string out;
    out.reserve(text.length());
    for (wxUniChar u : text) {
        const uint32_t c = u.GetValue();
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c > 0x10FFFF ? 0xFFFD : c));
        }
    }
    return out;
}
// The text as a toolkit control can show it: lone surrogates, which GTK's
// UTF-8 refuses, become U+FFFD.
inline wxString ShowableWx(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxUniChar u : text) {
        const uint32_t c = u.GetValue();
        out += (c >= 0xD800 && c <= 0xDFFF) ? wxUniChar(0xFFFD) : u;
    }
    return out;
}
// The UTF-16 units of text, as the records count their limits.
inline size_t Utf16Units(const wxString& text) {
    size_t n = 0;
    for (wxUniChar u : text)
        n += u.GetValue() >= 0x10000 ? 2 : 1;
    return n;
}

} // namespace kv::ui
