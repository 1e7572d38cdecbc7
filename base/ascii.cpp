/*
 * Folds and compares whole strings one character at a time with the header's locale-independent
 * functions. One template for each job serves the public overloads, so 8-bit and UTF-16 text
 * follow the same rules.
 */
#include "base/ascii.h"

#include <type_traits>

namespace kv {

namespace {

template <class S, class V> S folded(V text, bool upper) {
    S out(text);
    for (auto& c : out)
        c = upper ? ascii_to_upper(c) : ascii_to_lower(c);
    return out;
}

template <class V> int compare_nocase(V a, V b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, as strcasecmp compares: a byte above 0x7F sorts after ASCII.
        const auto x = std::make_unsigned_t<typename V::value_type>(ascii_to_lower(a[i]));
        const auto y = std::make_unsigned_t<typename V::value_type>(ascii_to_lower(b[i]));
        // Folding to lower case decides where punctuation sorts: '_' (0x5F) comes before "Z",
        // compared as 'z' (0x7A), though 'Z' itself is 0x5A.
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The shared part is equal, so the shorter text sorts first: "file" against "files" gives -1.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

std::string ascii_lower(std::string_view text) {
    return folded<std::string>(text, false);
}
std::u16string ascii_lower(std::u16string_view text) {
    return folded<std::u16string>(text, false);
}
std::string ascii_upper(std::string_view text) {
    return folded<std::string>(text, true);
}

int ascii_compare_nocase(std::string_view a, std::string_view b) {
    return compare_nocase(a, b);
}
int ascii_compare_nocase(std::u16string_view a, std::u16string_view b) {
    return compare_nocase(a, b);
}

} // namespace kv
