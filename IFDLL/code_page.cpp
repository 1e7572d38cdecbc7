/*
 * Converts between bytes and UTF-16 through two iconv handles, one for each direction, opened when
 * first needed. ASCII input is copied and UTF-8 goes to separate helpers, so iconv sees only what
 * is left. Decode is DecodeAppend on an empty string at a line end, and KeepsDelimitersApart
 * compares the two over many byte sequences to learn whether a line may be cut before decoding.
 * The handles carry conversion state between calls, so one object must not convert on two threads
 * at once.
 */
#include "IFDLL/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "IFDLL/utf16.h"
#include "base/ascii.h"
#include "platform/registry/registry.h"

namespace yarnstok {

namespace {

// iconv_open reports failure as -1, while the slots use null for "not open"; Handle translates
// between the two.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

bool IsUtf8Name(const std::string& name) {
    return kv::ascii_equal_nocase(name, "UTF-8") || kv::ascii_equal_nocase(name, "UTF8");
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

// A failed open leaves the slot null, so the next call tries again and the destructor has nothing
// to close.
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
    // Opening the decoder at once is how an unknown charset is found out. The encoder waits for
    // the first Encode that needs it.
    ok_ = utf8_ || Handle(to_utf16_, "UTF-16LE", charset_.c_str()) != kNoIconv;
}

CCodePage::~CCodePage() {
    if (to_utf16_ != nullptr)
        iconv_close(reinterpret_cast<iconv_t>(to_utf16_));
    if (from_utf16_ != nullptr)
        iconv_close(reinterpret_cast<iconv_t>(from_utf16_));
}

std::u16string CCodePage::Decode(std::string_view bytes) {
    std::u16string out;
    DecodeAppend(bytes, out, true);
    return out;
}

void CCodePage::DecodeAppend(std::string_view bytes, std::u16string& out, bool at_line_end) {
    if (IsAscii(bytes)) {
        out.append(bytes.begin(), bytes.end());
        return;
    }
    if (utf8_) {
        out += Utf8ToUtf16(bytes);
        return;
    }
    iconv_t h = Handle(to_utf16_, "UTF-16LE", charset_.c_str());
    if (h == kNoIconv)
        return;
    // An earlier call may have stopped in a shift state or inside a character; this puts the
    // handle back in its initial state.
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    auto flush = [&](char* end) {
        // The target is UTF-16LE, so the low byte comes first: 0x42 0x30 becomes U+3042.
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
        // A full buffer is not an error: in and in_left have moved past what was converted, and
        // the loop goes on with the buffer emptied.
        if (errno == E2BIG)
            continue;
        // A byte that does not decode (or a sequence cut off at the end).
        out.push_back(u'\uFFFD');
        // (Some pages report a cut sequence with nothing left to skip.)
        if ((errno == EINVAL && at_line_end) || in_left == 0) {
            // Going on with in_left at 0 would wrap it to the largest size_t and read past the
            // input.
            break;
        }
        // Only one byte is dropped, so the bytes behind it get a fresh try. Two bytes left of a
        // three-byte character give one U+FFFD at a line end, but are tried one by one when
        // at_line_end is false.
        ++in;
        --in_left;
        iconv(h, nullptr, nullptr, nullptr, nullptr);
    }
}

bool CCodePage::KeepsDelimitersApart() {
    if (apart_ < 0)
        apart_ = TestDelimitersApart() ? 1 : 0;
    return apart_ == 1;
}

bool CCodePage::TestDelimitersApart() {
    if (!ok_)
        return false;
    if (utf8_)
        return true;
    // The answer depends only on the page: it is kept for the process.
    static std::mutex lock;
    // Keyed by the charset as spelled. The lock guards the map alone and is not held during the
    // test, so two threads may both run it and store the same answer.
    static std::map<std::string, bool> known;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (const auto k = known.find(charset_); k != known.end())
            return k->second;
    }
    const bool apart = [&] {
        // The fast path takes ASCII bytes as they are: the page must agree.
        iconv_t h = Handle(to_utf16_, "UTF-16LE", charset_.c_str());
        if (h == kNoIconv)
            return false;
        // Each ASCII byte alone must give exactly one unit of its own value. A page that reads
        // 0x5C as U+00A5 fails, and so does one that takes a byte without output, since o_left
        // then stays 2.
        for (int b = 0; b < 0x80; ++b) {
            char byte = char(b);
            unsigned char unit[2] = {0xFF, 0xFF};
            char* in = &byte;
            size_t in_left = 1;
            char* o = reinterpret_cast<char*>(unit);
            size_t o_left = sizeof unit;
            iconv(h, nullptr, nullptr, nullptr, nullptr);
            if (iconv(h, &in, &in_left, &o, &o_left) == size_t(-1) || o_left != 0 ||
                (unit[0] | unit[1] << 8) != b)
                return false;
        }
        // No delimiter is ever the second or third byte of a character, and
        // a character cut off by one decodes as it does before the end of
        // the bytes.
        static constexpr char kDelimiters[] = {'\n', '\r', '"', ','};
        std::u16string split;
        // m is the optional second byte, -1 for none. That makes up to 128 * 257 * 4 = 131584
        // comparisons, too many to repeat for each object.
        for (int b = 0x80; b < 0x100; ++b)
            for (int m = -1; m < 0x100; ++m)
                for (char d : kDelimiters) {
                    std::string bytes{char(b)};
                    if (m >= 0)
                        bytes.push_back(char(m));
                    split.clear();
                    DecodeAppend(bytes, split, false);
                    split.push_back(char16_t(d));
                    bytes.push_back(d);
                    // split holds the piecewise result, Decode gives the whole. If 0x81 0x2C were
                    // one character, the whole would give that character but split a U+FFFD and a
                    // comma, and the page is refused.
                    if (Decode(bytes) != split)
                        return false;
                }
        // Shift sequences of stateful pages: a delimiter behind one must
        // still be a delimiter.
        for (const char* shift : {"\x1B$B", "\x1B$)C\x0E", "\x0E", "~{", "+", "\x1B(J"}) {
            const std::u16string got = Decode(std::string(shift) + "\",\n");
            if (got.size() < 3 || got.compare(got.size() - 3, 3, u"\",\n") != 0)
                return false;
        }
        return true;
    }();
    std::lock_guard<std::mutex> hold(lock);
    known[charset_] = apart;
    return apart;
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
    // The handle expects UTF-16LE whatever the host's order, so the units are laid out low byte
    // first by hand.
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
        // A valid pair is one character and costs one "?": D83D DE00 skips four bytes, a lone D83D
        // only two. The in_left test keeps the look at the next unit inside le.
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
    // Ending in the initial state lets the results of separate Encode calls be written one after
    // another.
    size_t o_left = sizeof buffer;
    iconv(h, nullptr, nullptr, &o, &o_left);
    out.append(buffer, size_t(o - buffer));
    return out;
}

std::string CsvCodePage() {
    kv::registry::Key key;
    // A missing key, a missing value and an empty value all end in UTF-8. A name found is returned
    // as it stands; CCodePage::ok() tells whether iconv knows it.
    if (kv::registry::open_key(kv::registry::Hive::current_user, kCsvCodePageKey, key) == 0)
        if (auto v = key.query_string(kCsvCodePageValue); v && !v->empty())
            return *v;
    return "UTF-8";
}

} // namespace yarnstok
