#include "AddressBook/model/adr_strings.h"

#include <string>

namespace {

std::shared_ptr<CAdrStringSource>& Source() {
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
        if (c != u'%' || i + 1 >= pattern.size()) {
            out.push_back(c);
            continue;
        }
        const char16_t k = pattern[i + 1];
        if (k == u's') {
            out += next_text();
            ++i;
        } else if (k == u'd') {
            const std::string digits = std::to_string(next_number());
            out.append(digits.begin(), digits.end());
            ++i;
        } else if (k == u'%') {
            out.push_back(u'%');
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::shared_ptr<CAdrStringSource> SetAdrStringSource(std::shared_ptr<CAdrStringSource> source) {
    std::swap(Source(), source);
    return source;
}

std::u16string AdrLoadString(uint32_t id) {
    const auto& s = Source();
    return s ? s->LoadString(id) : std::u16string();
}

std::u16string AdrFormat(const std::u16string& pattern,
                         std::initializer_list<std::u16string> texts) {
    auto it = texts.begin();
    return FormatWith(
        pattern, [&] { return it != texts.end() ? *it++ : std::u16string(); }, [] { return 0LL; });
}

std::u16string AdrFormat(const std::u16string& pattern, long long number) {
    bool used = false;
    return FormatWith(
        pattern, [] { return std::u16string(); },
        [&] {
            const long long n = used ? 0 : number;
            used = true;
            return n;
        });
}
