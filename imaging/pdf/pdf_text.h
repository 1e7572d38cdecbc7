// The text pieces of a PDF file: numbers in the fixed forms the writer uses,
// object references, and document-information strings.
//
// Every number is formatted here by hand or with std::to_chars, never through
// printf's locale: a German LC_NUMERIC must not turn "595.20" into "595,20".
#pragma once

#include <cstdint>
#include <string>

// Builds one piece of PDF text before it goes to a storage.
class RstPDFText {
public:
    RstPDFText& add(const char* text) {
        text_ += text;
        return *this;
    }
    RstPDFText& add(const std::string& text) {
        text_ += text;
        return *this;
    }
    RstPDFText& add(char c) {
        text_ += c;
        return *this;
    }
    // Decimal integer, as "%d".
    RstPDFText& number(int64_t value);
    // "%0*d": right-aligned in `width` digits with leading zeros.
    RstPDFText& padded(int64_t value, int width);
    // "%*.*f": fixed point with `precision` decimals, right-aligned in at
    // least `width` characters (spaces in front).
    RstPDFText& fixed(double value, int width, int precision);
    // "%d %d R": a reference to an object of generation 0.
    RstPDFText& reference(int object);

    const std::string& str() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// UTF-8 to UTF-16 without the process locale. False (and `out` empty) for
// bytes that are not well-formed UTF-8: overlong forms, surrogates, values
// above U+10FFFF, cut sequences.
bool rst_pdf_utf8_to_utf16(const std::string& text, std::u16string& out);

// The bytes of a document-information string between its parentheses: the
// byte-order mark FE FF, then each UTF-16 unit high byte first. CR and LF
// become \r and \n and "(", ")" and "\" get a backslash, in high and low
// bytes alike. At most `max_units` units are kept, never half a surrogate
// pair. Text that is not UTF-8 counts as empty.
std::string rst_pdf_text_string(const std::string& utf8, size_t max_units = 128);
