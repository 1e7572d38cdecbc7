/*
 * Checks the text forms a PDF document is put together from: numbers at a fixed precision,
 * zero-padded integers and object references, the UTF-8 to UTF-16 conversion, and the escaped
 * bytes of a text string. The expected values are spelled out literally, so a single changed
 * space, sign or escape fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/pdf/pdf_text.h"

namespace {

struct FixedCase {
    double value;
    int width;
    int precision;
    const char* text;
};

TEST(PdfText, NumbersInTheFixedForms) {
    // As printf in the C locale, negative zero and what rounds to it included.
    const FixedCase cases[] = {
        {595.2, 5, 2, "595.20"}, {841.92, 5, 2, "841.92"}, {0.0, 4, 2, "0.00"},
        {0.0, 5, 2, " 0.00"},    {2.88, 5, 2, " 2.88"},    {0.9642, 0, 6, "0.964200"},
        {-0.24, 4, 2, "-0.24"},  {1.005, 4, 2, "1.00"},    {612.0, 4, 2, "612.00"},
        {-0.0, 0, 2, "-0.00"},   {-0.004, 0, 2, "-0.00"},  {-0.005, 0, 2, "-0.01"},
    };
    for (const FixedCase& c : cases) {
        RstPDFText t;
        t.fixed(c.value, c.width, c.precision);
        EXPECT_EQ(t.str(), c.text) << c.value;
    }
    RstPDFText t;
    t.padded(0, 10).add(' ').padded(65535, 5).add(' ').padded(123, 10).add(' ').reference(7);
    t.add(' ').number(-1);
    EXPECT_EQ(t.str(), "0000000000 65535 0000000123 7 0 R -1");
}

TEST(PdfText, Utf8ToUtf16) {
    std::u16string out;
    ASSERT_TRUE(rst_pdf_utf8_to_utf16("A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, std::u16string(u"A\u00E9\u65E5\U0001F600"));
    // In turn: cut short, overlong, a surrogate, beyond U+10FFFF, a stray continuation byte, cut
    // short again, an impossible byte, a five-byte form.
    const char* bad[] = {"\xC3",   "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                         "a\x80z", "\xE6\x97", "\xFF",         "\xF8\x88\x80\x80\x80"};
    for (const char* text : bad) {
        EXPECT_FALSE(rst_pdf_utf8_to_utf16(text, out)) << text;
        // `out` still holds the good text on the first round, so this shows that a failure clears
        // it.
        EXPECT_TRUE(out.empty());
    }
}

TEST(PdfText, TextStringsEscapeHighAndLowBytes) {
    // U+0D05 has the high byte CR, U+0A2A the high byte LF, U+285C the high
    // byte "(" and the low byte "\".
    std::string s = rst_pdf_text_string("(\\\r\n\xE0\xB4\x85\xE0\xA8\xAA\xE2\xA1\x9C");
    std::string expected = std::string("\xFE\xFF") + std::string("\0\\(", 3) +
                           std::string("\0\\\\", 3) + std::string("\0\\r", 3) +
                           std::string("\0\\n", 3) + "\\r\x05" + "\\n\x2A" + "\\(\\\\";
    EXPECT_EQ(s, expected);
    EXPECT_EQ(rst_pdf_text_string("\xC3"), "\xFE\xFF") << "invalid UTF-8 is an empty text";
}

TEST(PdfText, CutAt128UnitsKeepsSurrogatePairsWhole) {
    std::string text(127, 'a');
    text += "\xF0\x9F\x98\x80"; // units 128 and 129
    std::string s = rst_pdf_text_string(text);
    // The pair would need units 128 and 129, so 127 units remain: 2 + 254 = 256 bytes.
    EXPECT_EQ(s.size(), 2 + 127 * 2u) << "the pair would be split: both halves go";
    std::string whole = rst_pdf_text_string(std::string(126, 'a') + "\xF0\x9F\x98\x80z");
    EXPECT_EQ(whole.size(), 2 + 128 * 2u);
    // The length is given because the last byte, the low half of DE00, is zero.
    EXPECT_EQ(whole.substr(whole.size() - 4), std::string("\xD8\x3D\xDE\x00", 4));
}

} // namespace
