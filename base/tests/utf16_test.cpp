/*
 * Checks the UTF-8 and UTF-16 conversions in both directions, and the shortening of UTF-16 text,
 * against tables of expected results. Each row of the first table runs through the lenient
 * conversion, the validity check and the exact conversion, so the three must agree on what is
 * well-formed. Malformed rows also pin how many replacement characters appear, not just that some
 * do.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// UTF-8 in, the UTF-16 that the lenient conversion gives, and whether the
// input is well-formed (then the exact conversion gives the same units).
struct FromUtf8 {
    const char* what;
    // A std::string built from an s literal keeps an embedded NUL; a plain char pointer would end
    // the text there.
    std::string in;
    std::u16string out;
    bool valid;
};

// Each byte that belongs to no well-formed sequence becomes its own U+FFFD: the cut-off "\xE6\x97"
// gives two, not one. A good character after a bad byte is kept, so "\xC3(" gives U+FFFD and then
// the parenthesis.
const FromUtf8 kFromUtf8[] = {
    {"empty", "", u"", true},
    {"ascii with a NUL", "a\0b"s, u"a\0b"s, true},
    {"two, three and four bytes", "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
     u"A\u00E9\u65E5\U0001F600", true},
    {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"byte order mark is text", "\xEF\xBB\xBFx", u"\uFEFFx", true},
    {"stray continuation", "a\x80z", u"a\uFFFDz", false},
    {"lead byte at the end", "\xC3", u"\uFFFD", false},
    {"lead byte before ascii", "\xC3(", u"\uFFFD(", false},
    {"cut-off three-byte form", "\xE6\x97", u"\uFFFD\uFFFD", false},
    {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD", false},
    {"overlong three-byte NUL", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"never a lead byte", "\xFF", u"\uFFFD", false},
    {"five-byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"good text resumes after a bad byte", "ok\xFF\xC3\xA9", u"ok\uFFFD\u00E9", false},
};

TEST(Utf16, FromUtf8) {
    for (const FromUtf8& c : kFromUtf8) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kv::utf8_to_utf16(c.in), c.out);
        EXPECT_EQ(kv::utf8_valid(c.in), c.valid);
        // Filled beforehand so that a failed exact conversion is seen to empty its output rather
        // than leave it untouched.
        std::u16string exact = u"left over";
        EXPECT_EQ(kv::utf8_to_utf16_exact(c.in, exact), c.valid);
        EXPECT_EQ(exact, c.valid ? c.out : u"");
        // Only well-formed input can make the round trip: "\xFF" becomes U+FFFD, which converts
        // back to "\xEF\xBF\xBD".
        if (c.valid) {
            EXPECT_EQ(kv::utf16_to_utf8(c.out), c.in);
        }
    }
}

TEST(Utf16, ToUtf8) {
    struct Case {
        const char* what;
        std::u16string in;
        std::string out;
    } cases[] = {
        {"empty", u"", ""},
        {"NUL unit", u"a\0b"s, "a\0b"s},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"last unit below the surrogates", u"\uD7FF\uE000", "\xED\x9F\xBF\xEE\x80\x80"},
        {"lone high surrogate at the end", u"x\xD800", "x\xEF\xBF\xBD"},
        {"high surrogate before a letter", u"\xD83Dx", "\xEF\xBF\xBDx"},
        {"lone low surrogate", u"\xDE00", "\xEF\xBF\xBD"},
        {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kv::utf16_to_utf8(c.in), c.out);
    }
}

TEST(Utf16, WholePrefixKeepsPairsTogether) {
    // Lengths count UTF-16 units. In "a" plus a surrogate pair, a limit of 2 would fall inside the
    // pair, so 1 unit is kept; a limit of 3 keeps everything. A limit beyond the end gives the
    // text's own length.
    struct Case {
        std::u16string text;
        size_t most, kept;
    } cases[] = {
        {u"", 0, 0},
        {u"abc", 5, 3},
        {u"abc", 2, 2},
        {u"a\U0001F600", 3, 3},
        {u"a\U0001F600", 2, 1},
        {u"\U0001F600", 1, 0},
        {u"ab\xD800", 3, 3}, // a lone high surrogate that is not cut stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::utf16_whole_prefix(c.text, c.most), c.kept) << c.most;
    }
}

} // namespace
