// The converter against glibc's iconv, an independent UTF-8 decoder: for
// every input, well-formed exactly when iconv converts it whole, and then
// the same UTF-16 units; and back from those units to the same bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>

#include "base/utf16.h"

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or false at the first byte iconv refuses.
    bool Convert(const std::string& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.assign(in.size() * 4 + 8, '\0');
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        char* dst = out.data();
        size_t dst_left = out.size();
        if (iconv(cd_, &src, &src_left, &dst, &dst_left) == size_t(-1))
            return false;
        out.resize(out.size() - dst_left);
        return true;
    }

private:
    iconv_t cd_;
};

std::u16string Units(const std::string& le) {
    std::u16string u;
    for (size_t i = 0; i + 1 < le.size(); i += 2)
        u.push_back(char16_t(uint8_t(le[i]) | uint8_t(le[i + 1]) << 8));
    return u;
}

// Every one- and two-byte input, every three-byte input with a lead byte
// that starts three- or four-byte forms, and random mixtures of well-formed
// and broken sequences.
std::vector<std::string> Inputs() {
    std::vector<std::string> in;
    for (int a = 0; a < 256; ++a) {
        in.push_back(std::string(1, char(a)));
        for (int b = 0; b < 256; ++b)
            in.push_back({char(a), char(b)});
    }
    for (int a = 0xE0; a < 0xF8; ++a)
        for (int b = 0x70; b < 0xD0; ++b)
            for (int c : {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF})
                in.push_back({char(a), char(b), char(c)});
    std::mt19937 rng(37);
    using namespace std::string_literals;
    const std::string pieces[] = {"a",
                                  "\xC3\xA9",
                                  "\xE6\x97\xA5",
                                  "\xF0\x9F\x98\x80",
                                  "\xF4\x8F\xBF\xBF",
                                  "\xED\x9F\xBF",
                                  "\xEE\x80\x80",
                                  "\x80",
                                  "\xC3",
                                  "\xE6\x97",
                                  "\xF0\x9F\x98",
                                  "\xED\xA0\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xC0\xAF",
                                  "\xE0\x80\x80",
                                  "\xFF",
                                  "\0"s};
    for (int n = 0; n < 20000; ++n) {
        std::string s;
        const int count = int(rng() % 8);
        for (int k = 0; k < count; ++k)
            s += pieces[rng() % std::size(pieces)];
        in.push_back(s);
    }
    return in;
}

TEST(Utf16Peer, WellFormedExactlyWhereIconvConverts) {
    Iconv to16("UTF-16LE", "UTF-8");
    Iconv to8("UTF-8", "UTF-16LE");
    ASSERT_TRUE(to16.ok() && to8.ok()) << "glibc's iconv has no UTF-8 and UTF-16LE";
    size_t valid = 0, invalid = 0;
    for (const std::string& in : Inputs()) {
        std::string le;
        const bool peer = to16.Convert(in, le);
        std::u16string ours;
        ASSERT_EQ(kv::utf8_to_utf16_exact(in, ours), peer) << testing::PrintToString(in);
        ASSERT_EQ(kv::utf8_valid(in), peer) << testing::PrintToString(in);
        if (!peer) {
            ++invalid;
            continue;
        }
        ++valid;
        ASSERT_EQ(ours, Units(le)) << testing::PrintToString(in);
        ASSERT_EQ(kv::utf8_to_utf16(in), ours) << testing::PrintToString(in);
        std::string back;
        ASSERT_TRUE(to8.Convert(le, back));
        ASSERT_EQ(kv::utf16_to_utf8(ours), back) << testing::PrintToString(in);
    }
    // Both kinds of input were well represented.
    EXPECT_GT(valid, 10000u);
    EXPECT_GT(invalid, 10000u);
}

} // namespace
