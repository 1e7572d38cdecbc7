// Information texts in the three encodings a PDF may use, converted without
// the process's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "imaging/pdfread/pdf_info_text.h"

namespace {

// Passes raw bytes to pdf_info_text and compares the UTF-8 it returns. The opening bytes choose
// the encoding: FE FF or FF FE for UTF-16, EF BB BF for UTF-8, and PDFDoc otherwise. What cannot
// be converted becomes U+FFFD, and the result has a limit of 1023 bytes.
std::string convert(const std::string& raw) {
    return pdf_info_text(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

TEST(PdfInfoText, EncodingsAndTheirFaults) {
    const struct {
        const char* name;
        std::string raw;
        std::string utf8;
    } cases[] = {
        {"ASCII", "Scan", "Scan"},
        {"PDFDoc", "\x80\x92\xa0\xe9", "\xe2\x80\xa2\xe2\x84\xa2\xe2\x82\xac\xc3\xa9"},
        {"PDFDoc breve", "\x18", "\xcb\x98"},
        {"PDFDoc undefined", "a\x9f", "a\xef\xbf\xbd"},
        {"UTF-16BE", std::string("\xfe\xff\x65\xe5\x67\x2c", 6), "\xe6\x97\xa5\xe6\x9c\xac"},
        {"UTF-16LE", std::string("\xff\xfe\xe5\x65\x2c\x67", 6), "\xe6\x97\xa5\xe6\x9c\xac"},
        {"emoji pair", std::string("\xfe\xff\xd8\x3d\xde\x00", 6), "\xf0\x9f\x98\x80"},
        {"lone surrogate", std::string("\xfe\xff\xd8\x3d\x00\x41", 6),
         "\xef\xbf\xbd"
         "A"},
        {"odd byte dropped", std::string("\xfe\xff\x00\x41\x00", 5), "A"},
        {"zero ends", std::string("\xfe\xff\x00\x41\x00\x00\x00\x42", 8), "A"},
        {"UTF-8 signature", "\xef\xbb\xbf\xe0\xb4\x85", "\xe0\xb4\x85"},
        {"UTF-8 malformed", "\xef\xbb\xbf\xc3", "\xef\xbf\xbd"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.raw), c.utf8);
    }
}

TEST(PdfInfoText, TheCutKeepsCharactersWhole) {
    std::string raw = "\xfe\xff";
    for (int i = 0; i < 600; ++i) {
        raw += "\x65\xe5"; // three bytes each in UTF-8
    }
    const std::string out = convert(raw);
    // 341 characters of 3 bytes fill the limit exactly.
    EXPECT_EQ(out.size(), 1023u);
    // The mark is not at the start, so this is PDFDoc text: 1 + 2 + 2 bytes, then 1018 times b.
    const std::string four = convert("a" + std::string("\xfe\xff") + std::string(2000, 'b'));
    EXPECT_EQ(four.size(), 1023u);
    std::string pairs = "\xfe\xff";
    for (int i = 0; i < 300; ++i) {
        pairs += std::string("\xd8\x3d\xde\x00", 4);
    }
    // A 256th character would need 1024 bytes, so it is left out whole.
    EXPECT_EQ(convert(pairs).size(), 1020u) << "255 four-byte characters";
}

TEST(PdfInfoText, TheLocaleStaysAsItWas) {
    // Copied into a string, because a later setlocale call may overwrite the text it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    convert(std::string("\xfe\xff\x65\xe5", 4));
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

} // namespace
