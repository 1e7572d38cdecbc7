// The editor's strings: the built-in English table while no source of the
// user's language is installed, and the formatting of their patterns.
#include <gtest/gtest.h>

#include "AddressBook/model/adr_strings.h"
#include "tests/support/adr_string_source.h"

namespace {

TEST(AdrStrings, TheBuiltInEnglishStandsInForAMissingSource) {
    EXPECT_EQ(AdrLoadString(109), u"Retrieval Successful");
    EXPECT_EQ(AdrLoadString(adr_string::kAppTitle), u"Brindlecote");
    EXPECT_EQ(AdrLoadString(61213), u"Type");
    EXPECT_EQ(AdrLoadString(61228), u"Note");
    EXPECT_EQ(AdrLoadString(1), u""); // no such string
    {
        kv::test::ScopedStringSource strings;
        EXPECT_EQ(AdrLoadString(adr_string::kAppTitle), u"Quillmere");
        EXPECT_EQ(AdrLoadString(109), u"");
    }
    EXPECT_EQ(AdrLoadString(109), u"Retrieval Successful");
}

TEST(AdrStrings, PatternsTakeTheirTextsAndNumbersInOrder) {
    const struct {
        std::u16string pattern;
        std::initializer_list<std::u16string> texts;
        std::initializer_list<long long> numbers;
        std::u16string out;
    } cases[] = {
        {u"Copy (%d) - %s", {u"Nora"}, {2}, u"Copy (2) - Nora"},
        {u"%s is shared as %s.", {u"/a", u"S$"}, {}, u"/a is shared as S$."},
        {u"%d%% of %d", {}, {5, 9}, u"5% of 9"},
        {u"%s and %d", {}, {}, u" and 0"},
        {u"100%", {u"x"}, {1}, u"100%"},
        // Ids of captions: at least the width, zeros in front, never cut.
        {u"Speed Dial - %03d : %s", {u"Bob"}, {12}, u"Speed Dial - 012 : Bob"},
        {u"%02d|%03d", {}, {1234, -7}, u"1234|-007"},
        {u"%0d %05", {}, {3}, u"%0d %05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdrFormat(c.pattern, c.texts, c.numbers), c.out);
}

} // namespace
