// The one comparison of the editor's sorted lists: width forms compare as
// their ordinary characters, case still counts, and the matcher of the
// search box and the search dialog.
#include <gtest/gtest.h>

#include "AddressBook/ui/text_compare.h"
#include "AddressBook/ui/text_match.h"

namespace {

int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(TextCompare, WidthIsIgnoredAndCaseCounts) {
    const CTextCollator c("C.UTF-8");
    const struct {
        std::u16string a, b;
        int order;
    } cases[] = {
        {u"\uFF21\uFF22\uFF23", u"ABC", 0},    // full-width Latin
        {u"\uFF21\uFF42\uFF43", u"Abc", 0},    // with lower case
        {u"\u3000x", u" x", 0},                // ideographic space
        {u"\uFF76\uFF85", u"\u30AB\u30CA", 0}, // half-width katakana
        {u"\uFFE5100", u"\u00A5100", 0},       // full-width yen sign
        {u"(10)", u"(9)", -1},                 // text, not numbers
        {u"ABC", u"abc", -1},                  // case counts
        {u"\uFF21", u"B", -1},                 // a wide A still before B
        {u"", u"A", -1},
        {u"\U0001F600", u"\U0001F600", 0}, // a pair of surrogates is one character
        {u"Zed", u"Adam", 1},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(testing::Message() << x.a.size() << "/" << x.b.size());
        EXPECT_EQ(Sign(c.Compare(x.a, x.b)), x.order);
        EXPECT_EQ(Sign(c.Compare(x.b, x.a)), -x.order);
    }
    EXPECT_EQ(CTextCollator::FoldWidth(u"\uFF21\U0001F600"), std::wstring(L"A\U0001F600"));
    // A locale the system lacks collates as "C".
    const CTextCollator missing("xx_XX.NOPE");
    EXPECT_LT(missing.Compare(u"B", u"a"), 0);
}

TEST(TextMatch, EachModeOverTheCellsOfARow) {
    const std::vector<std::u16string> row = {u"   Fax", u"Sales Team", u"0312-555"};
    const struct {
        std::vector<std::u16string> words;
        int mode;
        bool match_case;
        bool found;
    } cases[] = {
        {{u"team"}, text_match::kAny, false, true},
        {{u"team"}, text_match::kAny, true, false},
        {{u"john", u"0312"}, text_match::kAll, false, false},
        {{u"sales", u"0312"}, text_match::kAll, false, true}, // in two cells
        {{u"visa"}, text_match::kNone, false, true},
        {{u"sal"}, text_match::kNone, false, false},
        {{u"sa"}, text_match::kStarts, false, true},
        {{u"team"}, text_match::kStarts, false, false}, // only inside a cell
        {{u"fax"}, text_match::kStarts, false, false},  // the type text begins with blanks
        {{u"555"}, text_match::kEnds, false, true},
        {{u"sales"}, text_match::kEnds, false, false},
        {{}, text_match::kAll, false, true},
        {{}, text_match::kNone, false, true},
        {{}, text_match::kAny, false, false},
        {{}, text_match::kStarts, false, false},
        {{u"sa"}, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.words.size());
        EXPECT_EQ(MatchTexts(row, c.words, c.mode, c.match_case), c.found);
    }
}

TEST(TextMatch, TheSearchBoxKeepsRowsWithACellBeginningWithItsText) {
    // The box's whole text is one word, mode 3, case ignored.
    auto kept = [](const std::u16string& name) {
        return MatchTexts({u"   Fax", name}, {u"ab"}, text_match::kStarts, false);
    };
    EXPECT_TRUE(kept(u"ABC"));
    EXPECT_FALSE(kept(u"cab"));
    EXPECT_TRUE(MatchTexts({u"\u00C9clair"}, {u"\u00E9c"}, text_match::kStarts, false));
}

TEST(TextMatch, WordsAreTheRunsBetweenBlanks) {
    const struct {
        std::u16string text;
        bool split;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"", false, {}},
        {u"   ", true, {}},
        {u"john", true, {u"john"}},
        {u"  john   0312 ", true, {u"john", u"0312"}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> words;
        EXPECT_EQ(SplitWords(c.text, words), c.split);
        EXPECT_EQ(words, c.words);
    }
}

} // namespace
