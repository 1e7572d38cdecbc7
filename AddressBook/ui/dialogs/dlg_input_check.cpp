/*
 * Checks text character by character, and builds and shows the messages for refused input. The
 * message texts come from functions of their own, apart from the showing, and both Show functions
 * pass them through DoMessageBox.
 */
#include "AddressBook/ui/dialogs/dlg_input_check.h"

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "platform/ui/prompt.h"

namespace {

bool PassesKind(char16_t c, uint16_t kind) {
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool digit = c >= u'0' && c <= u'9';
    switch (kind) {
    case input_kind::kPrintable:
        return c >= 0x20 && c <= 0x7E;
    case input_kind::kPrintableOrLf:
        return (c >= 0x20 && c <= 0x7E) || c == 0x0A;
    case input_kind::kLetter:
        return letter;
    case input_kind::kDigit:
        return digit;
    case input_kind::kLetterOrDigit:
        return letter || digit;
    // A kind not listed above lets every character through.
    default:
        return true;
    }
}

} // namespace

// A character passes by its kind or by standing in extra: with kDigit and extra "-", "12-3" passes
// and "12 3" fails at the space. Empty text passes.
bool CheckInputChars(std::u16string_view text, std::u16string_view extra, uint16_t kind) {
    for (char16_t c : text)
        if (!PassesKind(c, kind) && extra.find(c) == std::u16string_view::npos)
            return false;
    return true;
}

std::u16string InvalidCharMessageText(uint32_t field_name, uint32_t hint) {
    return AdrFormat(AdrLoadString(dlg_string::kInvalidChars), {AdrLoadString(field_name)}) +
           u"\n" + AdrLoadString(hint);
}

std::u16string IdRangeMessageText(int highest) {
    return AdrFormat(AdrLoadString(dlg_string::kIllegal), {AdrLoadString(dlg_string::kId)}) +
           u"\n" + AdrFormat(AdrLoadString(dlg_string::kRange), {}, {1, highest});
}

int DoMessageBox(void* owner, uint32_t message_id, const std::u16string& text, uint32_t style) {
    // The caption is loaded for each box: the language may have changed.
    return kv::ui::MessageBoxById(owner, message_id, Utf16ToUtf8(text),
                                  Utf16ToUtf8(AdrLoadString(dlg_string::kTitle)), style);
}

void ShowInvalidCharMessage(void* owner, uint32_t field_name, uint32_t hint) {
    DoMessageBox(owner, dlg_string::kInvalidChars, InvalidCharMessageText(field_name, hint),
                 kv::ui::MB_OK);
}

void ShowIdRangeMessage(void* owner, int highest) {
    DoMessageBox(owner, dlg_string::kIllegal, IdRangeMessageText(highest), kv::ui::MB_OK);
}

// Reads the digits at the start: "12a3" gives 12. Empty text and "a1" give 0, the same as "0", so
// callers cannot tell these apart.
int LeadingNumber(std::u16string_view text) {
    long long n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        n = n * 10 + (c - u'0');
        // The largest n that goes on is 16777215, and one more digit makes it at most 167772159,
        // which still fits the int returned.
        if (n > 0xFFFFFF)
            break; // far outside every range; stop before it overflows
    }
    return int(n);
}
