/*
 * Judges texts meant as user names, share names, remarks, comments and passwords. Each check
 * answers true or false from the text alone and changes nothing, so an accepted text can be used
 * as it stands. All but the user name go through well_formed(); user names admit ASCII alone and
 * need no such test.
 */
#include "sharing/share_rules.h"

#include "sharing/local_server.h"

namespace brantholm {

namespace {

constexpr std::u16string_view kReserved = u"\"/:|<>;,*?\\[]+=";

// Sections of Samba's own: a usershare of one of these names is made and
// then never served ("IPC$" even hides the IPC service from listings).
constexpr std::u16string_view kSambaSections[] = {u"ipc$", u"homes", u"printers", u"print$",
                                                  u"global"};

bool is_control(char16_t c) {
    return c < 0x20 || c == 0x7F;
}

// Unpaired surrogates would not survive the way to UTF-8.
bool well_formed(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half, which would be refused if the loop met it alone: D83D DE00
            // passes, DE00 by itself does not.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsValidUserName(std::u16string_view name) {
    if (name.empty() || name.size() > 32)
        return false;
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // No digit, dot or hyphen may come first, so an accepted name cannot look like a number or an
    // option.
    if (!letter(name[0]) && name[0] != u'_')
        return false;
    for (char16_t c : name.substr(1))
        if (!letter(c) && !digit(c) && c != u'_' && c != u'.' && c != u'-')
            return false;
    return true;
}

bool IsValidShareName(std::u16string_view name) {
    // The limit counts UTF-16 units, so a character outside the basic plane uses two of the 80.
    if (name.empty() || name.size() > 80 || !well_formed(name))
        return false;
    if (name.front() == u' ' || name.back() == u' ' || name.front() == u'-')
        return false;
    // Refuses names made of dots alone, such as "." and "..".
    if (name.find_first_not_of(u'.') == std::u16string_view::npos)
        return false;
    for (char16_t c : name)
        if (is_control(c) || c == u'%' || kReserved.find(c) != std::u16string_view::npos)
            return false;
    // The list is in lower case, so the name is folded first and "IPC$" is caught as well.
    const std::u16string folded = FoldName(name);
    for (std::u16string_view section : kSambaSections)
        if (folded == section)
            return false;
    return true;
}

bool IsValidRemark(std::u16string_view text) {
    if (!well_formed(text))
        return false;
    for (char16_t c : text)
        if (is_control(c))
            return false;
    return true;
}

bool IsValidComment(std::u16string_view text) {
    // A colon separates the fields of a passwd line, where an account's comment is kept.
    return IsValidRemark(text) && text.find(u':') == std::u16string_view::npos;
}

bool IsValidPassword(std::u16string_view text) {
    // Looser than IsValidRemark: a tab may be part of a password, but a line break or NUL, which
    // could cut it short, may not.
    return well_formed(text) && text.find_first_of(u"\r\n") == std::u16string_view::npos &&
           text.find(u'\0') == std::u16string_view::npos;
}

} // namespace brantholm
