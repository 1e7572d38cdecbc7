/*
 * Builds PDF text in memory: the number methods append to one string and return the object so
 * calls chain, and rst_pdf_text_string turns UTF-8 into escaped UTF-16 bytes.
 */
#include "imaging/pdf/pdf_text.h"

#include <charconv>
#include <cmath>

#include "base/utf16.h"

RstPDFText& RstPDFText::number(int64_t value) {
    // The longest int64_t takes 20 characters with its sign; to_chars writes no terminator, so the
    // end comes from result.ptr.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
    return *this;
}

RstPDFText& RstPDFText::padded(int64_t value, int width) {
    char buffer[24];
    bool negative = value < 0;
    // Negating value + 1 avoids overflow at the lowest int64_t; the 1 is added back unsigned. For
    // -5 this is 4 + 1 = 5.
    auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                negative ? -(value + 1) + uint64_t(1) : value);
    int digits = int(result.ptr - buffer);
    if (negative) {
        text_ += '-';
        // The sign uses up one place of the width: padded(-42, 5) gives "-0042".
        --width;
    }
    if (digits < width) {
        text_.append(size_t(width - digits), '0');
    }
    text_.append(buffer, result.ptr);
    return *this;
}

RstPDFText& RstPDFText::fixed(double value, int width, int precision) {
    char buffer[64];
    // to_chars would write "inf" or "nan", which are no PDF numbers.
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    // to_chars rounds exactly as printf does and always writes '.'.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        // Beyond 64 characters: no coordinate of a page gets there.
        return number(int64_t(value));
    }
    int n = int(result.ptr - buffer);
    if (n < width) {
        text_.append(size_t(width - n), ' ');
    }
    text_.append(buffer, result.ptr);
    return *this;
}

RstPDFText& RstPDFText::reference(int object) {
    number(object);
    text_ += " 0 R";
    return *this;
}

bool rst_pdf_utf8_to_utf16(const std::string& text, std::u16string& out) {
    return kv::utf8_to_utf16_exact(text, out);
}

namespace {

// Works on single bytes, not characters: U+0128 has the low byte 28, which is "(", so a backslash
// goes between its two bytes.
void append_escaped(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\r':
        out += "\\r";
        break;
    case '\n':
        out += "\\n";
        break;
    case '(':
    case ')':
    case '\\':
        out += '\\';
        out += char(byte);
        break;
    default:
        out += char(byte);
        break;
    }
}

} // namespace

std::string rst_pdf_text_string(const std::string& utf8, size_t max_units) {
    std::u16string units;
    rst_pdf_utf8_to_utf16(utf8, units);
    // Cut before escaping, so added backslashes do not count towards max_units. A failed
    // conversion leaves no units and the result is the mark alone.
    units.resize(kv::utf16_whole_prefix(units, max_units));
    std::string out = "\xFE\xFF";
    for (char16_t u : units) {
        append_escaped(out, static_cast<unsigned char>(u >> 8));
        append_escaped(out, static_cast<unsigned char>(u & 0xFF));
    }
    return out;
}
