// ASCII letters, digits and white space as the C locale knows them, whatever
// locale the process runs in. The libraries run in their caller's locale, and
// there <cctype> and strcasecmp follow it: under tr_TR, tolower('I') stays
// 'I' and "FILE" no longer matches "file"; under a Latin-1 locale, isalnum
// and isspace take bytes above 0x7F. Keywords, names and codes that other
// programs write (vCard properties, certificate keys, share names, event
// GUIDs) compare through these instead. Bytes and units above 0x7F are never
// letters, digits or space here and never change case.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Each of these takes 8-bit text (UTF-8 bytes) or UTF-16 units alike.
template <class C>
concept AsciiUnit = std::same_as<C, char> || std::same_as<C, char16_t>;

template <AsciiUnit C> constexpr bool ascii_is_upper(C c) {
    return c >= C('A') && c <= C('Z');
}
template <AsciiUnit C> constexpr bool ascii_is_lower(C c) {
    return c >= C('a') && c <= C('z');
}
template <AsciiUnit C> constexpr bool ascii_is_alpha(C c) {
    return ascii_is_upper(c) || ascii_is_lower(c);
}
template <AsciiUnit C> constexpr bool ascii_is_digit(C c) {
    return c >= C('0') && c <= C('9');
}
template <AsciiUnit C> constexpr bool ascii_is_alnum(C c) {
    return ascii_is_alpha(c) || ascii_is_digit(c);
}
template <AsciiUnit C> constexpr bool ascii_is_xdigit(C c) {
    return ascii_is_digit(c) || (c >= C('a') && c <= C('f')) || (c >= C('A') && c <= C('F'));
}
// Space, tab, line feed, vertical tab, form feed and carriage return.
template <AsciiUnit C> constexpr bool ascii_is_space(C c) {
    return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

template <AsciiUnit C> constexpr C ascii_to_lower(C c) {
    return ascii_is_upper(c) ? C(c - C('A') + C('a')) : c;
}
template <AsciiUnit C> constexpr C ascii_to_upper(C c) {
    return ascii_is_lower(c) ? C(c - C('a') + C('A')) : c;
}

std::string ascii_lower(std::string_view text);
std::u16string ascii_lower(std::u16string_view text);
std::string ascii_upper(std::string_view text);

// strcasecmp's order over ASCII: below 0, 0 or above 0 as a is before, the
// same as or after b once both are lower case, units compared unsigned.
int ascii_compare_nocase(std::string_view a, std::string_view b);
int ascii_compare_nocase(std::u16string_view a, std::u16string_view b);

inline bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_compare_nocase(a, b) == 0;
}
inline bool ascii_equal_nocase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && ascii_compare_nocase(a, b) == 0;
}
inline bool ascii_starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           ascii_equal_nocase(text.substr(0, prefix.size()), prefix);
}
inline bool ascii_starts_with_nocase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           ascii_equal_nocase(text.substr(0, prefix.size()), prefix);
}
inline bool ascii_ends_with_nocase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           ascii_equal_nocase(text.substr(text.size() - suffix.size()), suffix);
}

// A fixed-size text field that need not end in NUL (a TWAIN identity's
// name): the characters before the first NUL, or all `size` of them.
inline std::string_view ascii_field(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return {field, n};
}

} // namespace kv
