#include "IFDLL/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <strings.h>

#include "IFDLL/utf16.h"
#include "platform/registry/registry.h"

namespace yarnstok {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

bool IsUtf8Name(const std::string& name) {
    return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

bool IsAscii(std::u16string_view s) {
    for (char16_t c : s)
        if (c >= 0x80)
            return false;
    return true;
}

iconv_t Handle(void*& slot, const char* to, const char* from) {
    if (slot == nullptr) {
        iconv_t h = iconv_open(to, from);
        slot = h == kNoIconv ? nullptr : reinterpret_cast<void*>(h);
    }
    return slot == nullptr ? kNoIconv : reinterpret_cast<iconv_t>(slot);
}

} // namespace

CCodePage::CCodePage(std::string charset) : charset_(std::move(charset)) {
    utf8_ = IsUtf8Name(charset_);
    ok_ = utf8_ || Handle(to_utf16_, "UTF-16LE", charset_.c_str()) != kNoIconv;
}

CCodePage::~CCodePage() {
    if (to_utf16_ != nullptr)
        iconv_close(reinterpret_cast<iconv_t>(to_utf16_));
    if (from_utf16_ != nullptr)
        iconv_close(reinterpret_cast<iconv_t>(from_utf16_));
}

std::u16string CCodePage::Decode(std::string_view bytes) {
    if (IsAscii(bytes))
        return std::u16string(bytes.begin(), bytes.end());
    if (utf8_)
        return Utf8ToUtf16(bytes);
    iconv_t h = Handle(to_utf16_, "UTF-16LE", charset_.c_str());
    if (h == kNoIconv)
        return {};
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    std::u16string out;
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    auto flush = [&](char* end) {
        for (char* p = buffer; p + 1 < end; p += 2)
            out.push_back(char16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8));
    };
    while (in_left > 0) {
        char* o = buffer;
        size_t o_left = sizeof buffer;
        const size_t r = iconv(h, &in, &in_left, &o, &o_left);
        flush(o);
        if (r != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // A byte that does not decode (or a sequence cut off at the end).
        out.push_back(u'\uFFFD');
        if (errno == EINVAL) {
            break;
        }
        ++in;
        --in_left;
        iconv(h, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string CCodePage::Encode(std::u16string_view text) {
    if (IsAscii(text))
        return std::string(text.begin(), text.end());
    if (utf8_)
        return Utf16ToUtf8(text);
    iconv_t h = Handle(from_utf16_, charset_.c_str(), "UTF-16LE");
    if (h == kNoIconv)
        return {};
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    std::string le(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        le[2 * i] = char(text[i] & 0xFF);
        le[2 * i + 1] = char(text[i] >> 8);
    }
    std::string out;
    char buffer[1024];
    char* in = le.data();
    size_t in_left = le.size();
    while (in_left > 0) {
        char* o = buffer;
        size_t o_left = sizeof buffer;
        const size_t r = iconv(h, &in, &in_left, &o, &o_left);
        out.append(buffer, size_t(o - buffer));
        if (r != size_t(-1) || errno == E2BIG)
            continue;
        // A character the code page lacks, or a lone surrogate: one "?".
        out.push_back('?');
        const char16_t unit = char16_t(uint8_t(in[0]) | uint8_t(in[1]) << 8);
        size_t skip = 2;
        if (unit >= 0xD800 && unit < 0xDC00 && in_left >= 4) {
            const char16_t next = char16_t(uint8_t(in[2]) | uint8_t(in[3]) << 8);
            if (next >= 0xDC00 && next < 0xE000)
                skip = 4;
        }
        skip = std::min(skip, in_left);
        in += skip;
        in_left -= skip;
        iconv(h, nullptr, nullptr, nullptr, nullptr);
    }
    // Shift sequences back to the initial state.
    char* o = buffer;
    size_t o_left = sizeof buffer;
    iconv(h, nullptr, nullptr, &o, &o_left);
    out.append(buffer, size_t(o - buffer));
    return out;
}

std::string CsvCodePage() {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::current_user, kCsvCodePageKey, key) == 0)
        if (auto v = key.query_string(kCsvCodePageValue); v && !v->empty())
            return *v;
    return "UTF-8";
}

} // namespace yarnstok
