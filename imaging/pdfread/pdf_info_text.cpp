/*
 * Detects the encoding of a text from its first bytes and converts it to UTF-8 of limited length.
 * The UTF-16 and PDFDocEncoding branches gather UTF-16 units up to the first zero and convert
 * them; the UTF-8 branch passes through UTF-16 and back. Each branch ends in the same cut.
 */
#include "imaging/pdfread/pdf_info_text.h"

#include <string_view>

#include "base/utf16.h"

namespace {

// PDFDocEncoding where it differs from Latin-1; 0 for the undefined codes.
constexpr char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Covers 0x80 to 0xA0. The single 0 belongs to 0x9F, which the lookup turns into the replacement
// character.
constexpr char16_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC,
};

char16_t pdf_doc_char(uint8_t b) {
    if (b >= 0x18 && b <= 0x1F) {
        return kLow[b - 0x18];
    }
    if (b >= 0x80 && b <= 0xA0) {
        const char16_t c = kHigh[b - 0x80];
        return c ? c : char16_t(0xFFFD);
    }
    if (b == 0x7F || b == 0xAD) {
        return 0xFFFD;
    }
    return char16_t(b);
}

// The longest prefix of UTF-8 text within the limit that ends on a
// character's boundary.
std::string cut(std::string text) {
    if (text.size() <= kPdfInfoTextLimit) {
        return text;
    }
    size_t end = kPdfInfoTextLimit;
    // text[end] is the first byte to be dropped. If it continues a character, that character's
    // start goes too: with one at bytes 1022 to 1024, the text is cut to 1022.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

} // namespace

std::string pdf_info_text(const uint8_t* bytes, size_t length) {
    if (!bytes) {
        return {};
    }
    std::u16string units;
    if (length >= 2 &&
        ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        const bool big = bytes[0] == 0xFE;
        // Starts after the byte-order mark; an odd last byte is ignored. Surrogate pairs pass
        // through as two units.
        for (size_t i = 2; i + 1 < length; i += 2) {
            const char16_t u = big ? char16_t((bytes[i] << 8) | bytes[i + 1])
                                   : char16_t((bytes[i + 1] << 8) | bytes[i]);
            if (u == 0) {
                break;
            }
            units.push_back(u);
        }
        return cut(kv::utf16_to_utf8(units));
    }
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        std::string_view text(reinterpret_cast<const char*>(bytes + 3), length - 3);
        text = text.substr(0, text.find('\0'));
        return cut(kv::utf16_to_utf8(kv::utf8_to_utf16(text)));
    }
    for (size_t i = 0; i < length && bytes[i] != 0; ++i) {
        units.push_back(pdf_doc_char(bytes[i]));
    }
    return cut(kv::utf16_to_utf8(units));
}
