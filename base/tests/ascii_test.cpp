// The ASCII classes and folding against the C locale's <cctype> and
// strcasecmp, byte for byte.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <string>

#include "base/ascii.h"

namespace {

TEST(Ascii, EveryByteIsClassedAndFoldedAsInTheCLocale) {
    // The test program runs in the C locale, so <cctype> is the reference.
    for (int b = 0; b < 256; ++b) {
        // Where char is signed, bytes from 0x80 up become negative here, as they do in real text.
        // The <cctype> calls get the int b instead, because negative values other than EOF are
        // undefined for them.
        const char c = char(b);
        SCOPED_TRACE(b);
        EXPECT_EQ(kv::ascii_is_alpha(c), std::isalpha(b) != 0);
        EXPECT_EQ(kv::ascii_is_digit(c), std::isdigit(b) != 0);
        EXPECT_EQ(kv::ascii_is_alnum(c), std::isalnum(b) != 0);
        EXPECT_EQ(kv::ascii_is_xdigit(c), std::isxdigit(b) != 0);
        EXPECT_EQ(kv::ascii_is_space(c), std::isspace(b) != 0);
        EXPECT_EQ(kv::ascii_is_upper(c), std::isupper(b) != 0);
        EXPECT_EQ(kv::ascii_is_lower(c), std::islower(b) != 0);
        // tolower returns 0 to 255, so the cast is needed to compare like with like: 0xE4 is 228
        // as an int but -28 as a signed char.
        EXPECT_EQ(kv::ascii_to_lower(c), char(std::tolower(b)));
        EXPECT_EQ(kv::ascii_to_upper(c), char(std::toupper(b)));
    }
}

TEST(Ascii, Utf16UnitsFoldOnlyInTheAsciiRange) {
    // The non-ASCII letters here have case partners in Unicode, yet must come through unchanged;
    // only "BEGIN" folds.
    const std::u16string text = u"BEGIN \u0130\u0131 \uFF21\uFF41 \u00C4 begin";
    EXPECT_EQ(kv::ascii_lower(text), u"begin \u0130\u0131 \uFF21\uFF41 \u00C4 begin");
    EXPECT_TRUE(kv::ascii_equal_nocase(u"FILE", u"file"));
    // Both texts have four units, so the size check passes and the comparison itself has to tell
    // U+0130 from 'i'.
    EXPECT_FALSE(kv::ascii_equal_nocase(u"F\u0130LE", u"file"));
    EXPECT_TRUE(kv::ascii_starts_with_nocase(u"SMB://host/share", u"smb://"));
    EXPECT_FALSE(kv::ascii_is_alpha(u'\u00C4'));
    EXPECT_FALSE(kv::ascii_is_space(u'\u00A0'));
}

TEST(Ascii, CompareOrdersAsStrcasecmp) {
    // "_x" and "[x" start with characters that lie between 'Z' and 'a', so they show whether
    // letters are folded down or up before ordering. The bytes above 0x7F catch a signed
    // comparison, and the two UTF-8 umlauts must stay different.
    const char* const words[] = {"",       "a",      "A",          "ab",        "aB",   "b",
                                 "file",   "FILE",   "fIle",       "files",     "_x",   "[x",
                                 "Z",      "z",      "\xC3\xA4",   "\xC3\x84",  "\x7F", "\xFF",
                                 "{guid}", "{GUID}", "StiDevice:", "/stievent:"};
    // strcasecmp promises only the sign of its result, so magnitudes are not compared.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const char* a : words) {
        for (const char* b : words) {
            SCOPED_TRACE(std::string(a) + " / " + b);
            EXPECT_EQ(sign(kv::ascii_compare_nocase(a, b)), sign(::strcasecmp(a, b)));
            EXPECT_EQ(kv::ascii_equal_nocase(a, b), ::strcasecmp(a, b) == 0);
        }
    }
    EXPECT_TRUE(kv::ascii_starts_with_nocase("/STIDEVICE:x", "/StiDevice:"));
    EXPECT_FALSE(kv::ascii_starts_with_nocase("/Sti", "/StiDevice:"));
    EXPECT_TRUE(kv::ascii_ends_with_nocase("Help.CHM", ".chm"));
    // The suffix is longer than the text; without the size check first, 3 - 4 would wrap around
    // and substr would throw.
    EXPECT_FALSE(kv::ascii_ends_with_nocase("chm", ".chm"));
}

TEST(Ascii, FixedFieldsEndAtTheirNulOrTheirSize) {
    // Exactly four characters with no room for a NUL, so only the size can stop the scan; the next
    // array is zero-filled after "Scan" and stops at its first NUL.
    const char full[4] = {'S', 'C', 'A', 'N'};
    const char shorter[8] = "Scan";
    EXPECT_EQ(kv::ascii_field(full, sizeof full), "SCAN");
    EXPECT_EQ(kv::ascii_field(shorter, sizeof shorter), "Scan");
    EXPECT_TRUE(kv::ascii_equal_nocase(kv::ascii_field(full, sizeof full), "scan"));
}

} // namespace
