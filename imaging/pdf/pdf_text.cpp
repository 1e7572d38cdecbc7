#include "imaging/pdf/pdf_text.h"

#include <charconv>
#include <cmath>

RstPDFText& RstPDFText::number(int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
    return *this;
}

RstPDFText& RstPDFText::padded(int64_t value, int width) {
    char buffer[24];
    bool negative = value < 0;
    auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                negative ? -(value + 1) + uint64_t(1) : value);
    int digits = int(result.ptr - buffer);
    if (negative) {
        text_ += '-';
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
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        uint32_t c = *p++;
        int more = 0;
        uint32_t min = 0;
        if (c < 0x80) {
            out += char16_t(c);
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            min = 0x80;
            c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            min = 0x800;
            c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            min = 0x10000;
            c &= 0x07;
        } else {
            out.clear();
            return false;
        }
        if (end - p < more) {
            out.clear();
            return false;
        }
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                out.clear();
                return false;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        p += more;
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.clear();
            return false;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return true;
}

namespace {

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
    if (units.size() > max_units) {
        size_t cut = max_units;
        // A high surrogate as the last kept unit would lose its partner.
        if (cut > 0 && units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) {
            --cut;
        }
        units.resize(cut);
    }
    std::string out = "\xFE\xFF";
    for (char16_t u : units) {
        append_escaped(out, static_cast<unsigned char>(u >> 8));
        append_escaped(out, static_cast<unsigned char>(u & 0xFF));
    }
    return out;
}
