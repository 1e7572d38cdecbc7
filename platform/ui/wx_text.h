// UTF-16 texts to and from wxString, for the programs and libraries whose
// texts are UTF-16 (header only; with wxWidgets).
#pragma once

#include <wx/string.h>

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

} // namespace kv::ui
