/*
 * Looks up numbered texts and fills in their placeholders. AdrLoadString asks the installed
 * source, or the built-in table when none is installed. The three AdrFormat overloads share one
 * parser, FormatWith, and differ in the callbacks that hand it the next text or number. The
 * installed source is one pointer shared by the whole process, so replacing it affects later loads
 * everywhere.
 */
#include "AddressBook/model/adr_strings.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

struct BuiltinString {
    uint32_t id;
    const char16_t* text;
};

constexpr BuiltinString kEnglish[] = {
#include "AddressBook/res/strings_1033.inc"
};

// Evaluated at compile time. Using >= rejects duplicates as well as wrong order;
// AdrBuiltinString's binary search relies on the sorted order.
constexpr bool Ascending() {
    for (size_t i = 1; i < std::size(kEnglish); ++i)
        if (kEnglish[i - 1].id >= kEnglish[i].id)
            return false;
    return true;
}
static_assert(Ascending(), "strings_1033.inc must list each id once, ascending");

std::shared_ptr<CAdrStringSource>& Source() {
    // A local static is built on first use, so a source can be installed even from another static
    // object's initializer.
    static std::shared_ptr<CAdrStringSource> source;
    return source;
}

// Formats pattern, taking the texts of %s from next_text and the numbers of
// %d from next_number, in order.
template <class TextFn, class NumberFn>
std::u16string FormatWith(const std::u16string& pattern, TextFn next_text, NumberFn next_number) {
    std::u16string out;
    out.reserve(pattern.size() + 32);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        // A percent sign that ends the pattern has no conversion letter and is copied like
        // ordinary text.
        if (c != u'%' || i + 1 >= pattern.size()) {
            out.push_back(c);
            continue;
        }
        char16_t k = pattern[i + 1];
        // "%0Nd": a number of at least N digits, zeros in front (ids "%03d").
        size_t width = 0;
        // For "%03d" at i = 0 the width becomes 3 and i moves to 2, the place before the d; the
        // ++i of the d branch then steps onto the d, and the loop passes it.
        if (k == u'0' && i + 3 < pattern.size() && pattern[i + 2] >= u'1' &&
            pattern[i + 2] <= u'9' && pattern[i + 3] == u'd') {
            width = size_t(pattern[i + 2] - u'0');
            i += 2;
            k = u'd';
        }
        if (k == u's') {
            out += next_text();
            ++i;
        } else if (k == u'd') {
            const long long n = next_number();
            std::string digits = std::to_string(n < 0 ? -n : n);
            // The width counts digits without the sign, which is added afterwards: 7 with width 3
            // gives 007, and -7 gives -007. Longer numbers are not cut.
            if (digits.size() < width)
                digits.insert(0, width - digits.size(), '0');
            if (n < 0)
                digits.insert(0, 1, '-');
            out.append(digits.begin(), digits.end());
            ++i;
        } else if (k == u'%') {
            out.push_back(u'%');
            ++i;
        } else {
            // Only the percent sign is copied; the next turn of the loop copies the character
            // after it, so "%x" comes out unchanged.
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::shared_ptr<CAdrStringSource> SetAdrStringSource(std::shared_ptr<CAdrStringSource> source) {
    // After the swap the parameter holds the former source, which the caller can keep and install
    // again later.
    std::swap(Source(), source);
    return source;
}

std::u16string AdrBuiltinString(uint32_t id) {
    const auto* end = std::end(kEnglish);
    const auto* at = std::lower_bound(std::begin(kEnglish), end, id,
                                      [](const BuiltinString& s, uint32_t n) { return s.id < n; });
    // lower_bound gives the first id not below the wanted one, so the id must still be checked for
    // equality.
    return at != end && at->id == id ? std::u16string(at->text) : std::u16string();
}

std::u16string AdrLoadString(uint32_t id) {
    const auto& s = Source();
    // An installed source has the last word: an empty answer from it is not replaced by the
    // English text.
    return s ? s->LoadString(id) : AdrBuiltinString(id);
}

std::u16string AdrFormat(const std::u16string& pattern,
                         std::initializer_list<std::u16string> texts) {
    auto it = texts.begin();
    return FormatWith(
        pattern, [&] { return it != texts.end() ? *it++ : std::u16string(); }, [] { return 0LL; });
}

std::u16string AdrFormat(const std::u16string& pattern, std::initializer_list<std::u16string> texts,
                         std::initializer_list<long long> numbers) {
    auto text = texts.begin();
    auto number = numbers.begin();
    return FormatWith(
        pattern, [&] { return text != texts.end() ? *text++ : std::u16string(); },
        [&] { return number != numbers.end() ? *number++ : 0LL; });
}

std::u16string AdrFormat(const std::u16string& pattern, long long number) {
    bool used = false;
    return FormatWith(
        pattern, [] { return std::u16string(); },
        [&] {
            // The number serves the first %d only; a second one formats as 0.
            const long long n = used ? 0 : number;
            used = true;
            return n;
        });
}
