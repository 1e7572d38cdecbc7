// CCodePage: text in one named 8-bit code page (an iconv charset) to and
// from UTF-16. Bytes the code page cannot decode read as U+FFFD; characters
// it cannot hold are written as "?". Plain ASCII and UTF-8 take fast paths.
//
// The CSV files of the library use the code page named by the setting
// "CsvCodePage" (HKCU Software\Kelo Vekar\Yarnstok, a string such as
// "CP1252" or "CP932"); without it they are UTF-8, this system's ANSI page.
#pragma once

#include <string>
#include <string_view>

namespace yarnstok {

class CCodePage {
public:
    // An unknown charset leaves the object !ok(); its conversions then give "".
    explicit CCodePage(std::string charset);
    ~CCodePage();
    CCodePage(const CCodePage&) = delete;
    CCodePage& operator=(const CCodePage&) = delete;

    bool ok() const { return ok_; }
    const std::string& charset() const { return charset_; }

    std::u16string Decode(std::string_view bytes);
    // Appends the text of bytes to out. at_line_end: a sequence cut off at
    // the end stands for one U+FFFD (the bytes end a line); otherwise the
    // bytes end where an ASCII delimiter followed them, which a decoder of
    // the whole line took as an invalid sequence byte by byte.
    void DecodeAppend(std::string_view bytes, std::u16string& out, bool at_line_end = true);
    std::string Encode(std::u16string_view text);

    // True when the bytes LF, CR, double quote and comma always stand for
    // themselves and ASCII bytes decode as ASCII: a line may then be split
    // at those bytes and each piece decoded alone with the same result as
    // decoding the whole line and splitting the text. Computed once.
    bool KeepsDelimitersApart();

private:
    bool TestDelimitersApart();

    std::string charset_;
    bool utf8_ = false;
    bool ok_ = false;
    int apart_ = -1;             // KeepsDelimitersApart: -1 not yet known
    void* to_utf16_ = nullptr;   // iconv_t, opened on first use
    void* from_utf16_ = nullptr; // iconv_t, opened on first use
};

inline constexpr const char* kCsvCodePageKey = "Software\\Kelo Vekar\\Yarnstok";
inline constexpr const char* kCsvCodePageValue = "CsvCodePage";
// The charset of CSV files' ANSI encoding: the setting, else "UTF-8".
std::string CsvCodePage();

} // namespace yarnstok
