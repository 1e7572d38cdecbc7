// UTF-16 texts of the library to and from wxString.
#pragma once

#include <wx/string.h>

#include <string>

#include "IFDLL/utf16.h"

namespace yarnstok {

inline wxString ToWx(std::u16string_view text) {
    return wxString::FromUTF8(Utf16ToUtf8(text));
}
inline std::u16string FromWx(const wxString& text) {
    return Utf8ToUtf16(text.utf8_string());
}

} // namespace yarnstok
