/*
 * Checks texts unit by unit against fixed ASCII sets and joins the checks into one rule per kind
 * of entry. An entry passes only if both its name and its number or address do. PC-fax names are
 * the exception to the ASCII rule: they may hold any units but must not be empty.
 */
#include "IFDLL/import_rules.h"

#include "IFDLL/abif_records.h"

namespace yarnstok {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// No two dots in a row, none first or last.
bool DotsWellPlaced(std::u16string_view s) {
    // front() and back() need at least one unit, hence the test for empty, which itself passes.
    if (!s.empty() && (s.front() == u'.' || s.back() == u'.'))
        return false;
    return s.find(u"..") == std::u16string_view::npos;
}

bool IsLocalPartUnit(char16_t c) {
    return IsLetter(c) || IsDigit(c) ||
           std::u16string_view(u"!#$%&'*+-/=?^_`{|}~.").find(c) != std::u16string_view::npos;
}

} // namespace

bool IsValidPhoneText(std::u16string_view number) {
    if (number.empty())
        return false;
    // Only the set counts, not the order: "--" passes just as "12-34" does.
    for (char16_t c : number)
        if (!IsDigit(c) && std::u16string_view(u"*#:=-").find(c) == std::u16string_view::npos)
            return false;
    return true;
}

bool IsPrintableAsciiText(std::u16string_view name) {
    if (name.empty())
        return false;
    for (char16_t c : name)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool IsValidEMailAddress(std::u16string_view address) {
    if (address.empty())
        return false;
    const size_t at = address.find(u'@');
    // Without an @ the whole text is checked as the local part and domain stays empty, so a bare
    // name such as "scanner" is accepted.
    std::u16string_view local = address, domain;
    if (at != std::u16string_view::npos) {
        // Refuses an @ in first or last place and a second one, as in "a@b@c". After this, both
        // parts hold at least one unit.
        if (at == 0 || at + 1 == address.size() ||
            address.find(u'@', at + 1) != std::u16string_view::npos)
            return false;
        local = address.substr(0, at);
        domain = address.substr(at + 1);
    }
    if (!DotsWellPlaced(local))
        return false;
    for (char16_t c : local)
        if (!IsLocalPartUnit(c))
            return false;
    if (!domain.empty()) {
        if (!DotsWellPlaced(domain))
            return false;
        // No dot is required, so "user@host" passes.
        for (char16_t c : domain)
            if (!IsLetter(c) && !IsDigit(c) && c != u'-' && c != u'.')
                return false;
    }
    return true;
}

bool IsValidFaxEntry(const CAbifFaxData& r) {
    return IsPrintableAsciiText(GetField(&r, fields::fax::name)) &&
           IsValidPhoneText(GetField(&r, fields::fax::fax));
}

bool IsValidEMailEntry(const CAbifEMailData& r) {
    return IsPrintableAsciiText(GetField(&r, fields::email::name)) &&
           IsValidEMailAddress(GetField(&r, fields::email::address));
}

bool IsValidMyFaxEntry(const CAbifMyFaxData& r) {
    return !GetField(&r, fields::myfax::name).empty() &&
           IsValidPhoneText(GetField(&r, fields::myfax::phone));
}

std::u16string FlattenLineBreaks(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone CR or LF is kept. "a\r\nb" shrinks from 4 units to 3, while "\r\r\n" becomes a CR
        // and a space.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += u' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace yarnstok
