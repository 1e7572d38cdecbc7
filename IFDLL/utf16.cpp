/*
 * Forwards the text conversions to the imaging converter and turns a null UTF-16 pointer into an
 * empty view.
 */
#include "IFDLL/utf16.h"

#include "imaging/core/utf16.h"

namespace yarnstok {

std::string Utf16ToUtf8(std::u16string_view text) {
    return rst_utf16_to_utf8(text);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    return rst_utf8_to_utf16(text);
}

std::u16string_view Utf16View(const char16_t* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace yarnstok
