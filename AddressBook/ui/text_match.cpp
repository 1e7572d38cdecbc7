/*
 * Decides whether the texts of a row satisfy a set of search words. SplitWords cuts typed text
 * into words, and MatchTexts takes them with the cell texts, folds copies of both unless case
 * counts, and applies the test the mode selects. Both sides go through the same FoldCase, so a
 * caller that compares folded texts itself has to use it too.
 */
#include "AddressBook/ui/text_match.h"

#include <wctype.h>

#include <algorithm>

namespace {

// Lower case by the character classes of C.UTF-8, which every system has:
// the folding does not depend on the user's locale.
locale_t FoldLocale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l != locale_t(0) ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }();
    return locale;
}

bool Contains(const std::u16string& text, const std::u16string& word) {
    return text.find(word) != std::u16string::npos;
}
bool Begins(const std::u16string& text, const std::u16string& word) {
    return text.compare(0, word.size(), word) == 0;
}
bool Ends(const std::u16string& text, const std::u16string& word) {
    // The length check comes first because the subtraction is unsigned and would wrap for a word
    // longer than the text.
    return text.size() >= word.size() &&
           text.compare(text.size() - word.size(), word.size(), word) == 0;
}

template <class Test>
bool SomeTextSomeWord(const std::vector<std::u16string>& texts,
                      const std::vector<std::u16string>& words, Test test) {
    for (const std::u16string& t : texts)
        for (const std::u16string& w : words)
            if (test(t, w))
                return true;
    return false;
}

} // namespace

// Folds unit by unit, so the length and every position stay the same. Surrogate halves are
// skipped, which leaves characters beyond U+FFFF in their original case.
std::u16string FoldCase(const std::u16string& text) {
    std::u16string out = text;
    const locale_t locale = FoldLocale();
    for (char16_t& c : out)
        if (c < 0xD800 || c > 0xDFFF)
            c = char16_t(towlower_l(wint_t(c), locale));
    return out;
}

bool MatchTexts(const std::vector<std::u16string>& texts_in,
                const std::vector<std::u16string>& words_in, int mode, bool match_case) {
    std::vector<std::u16string> texts = texts_in;
    std::vector<std::u16string> words = words_in;
    if (!match_case) {
        for (std::u16string& t : texts)
            t = FoldCase(t);
        for (std::u16string& w : words)
            w = FoldCase(w);
    }
    switch (mode) {
    case text_match::kAny:
        return SomeTextSomeWord(texts, words, Contains);
    case text_match::kAll:
        // The words may be found in different texts: "ann" in the name and "555" in the number
        // together satisfy this mode.
        return std::all_of(words.begin(), words.end(), [&](const std::u16string& w) {
            return std::any_of(texts.begin(), texts.end(),
                               [&](const std::u16string& t) { return Contains(t, w); });
        });
    case text_match::kNone:
        return !SomeTextSomeWord(texts, words, Contains);
    case text_match::kStarts:
        return SomeTextSomeWord(texts, words, Begins);
    case text_match::kEnds:
        return SomeTextSomeWord(texts, words, Ends);
    default:
        return false;
    }
}

bool SplitWords(const std::u16string& text, std::vector<std::u16string>& words) {
    if (text.empty())
        return false;
    size_t at = 0;
    while (at < text.size()) {
        // Skipping the whole run of blanks keeps empty words out: "ab  c" gives "ab" from 0 to 2,
        // then "c" from 4. A text of blanks alone adds nothing but still returns true.
        const size_t begin = text.find_first_not_of(u' ', at);
        if (begin == std::u16string::npos)
            break;
        const size_t end = text.find(u' ', begin);
        words.push_back(text.substr(begin, end == std::u16string::npos ? end : end - begin));
        at = end == std::u16string::npos ? text.size() : end;
    }
    return true;
}
