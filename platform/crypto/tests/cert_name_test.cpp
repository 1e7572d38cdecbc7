// Names as text: the printed form of names built with OpenSSL, and
// CertStrToNameA reading it back into the same name.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "platform/crypto/tests/cert_name_support.h"
#include "platform/crypto/win32_crypt.h"

using namespace kv::win32;
using namespace cert_name_test;

namespace {

struct NameCase {
    const char* label;
    std::vector<Part> parts; // encoded order: most significant first
    const char* reversed;    // X.500 text with the reverse flag
};

TEST(CertName, PrintsAndReadsBack) {
    const char* cn = "2.5.4.3";
    const char* o = "2.5.4.10";
    const char* ou = "2.5.4.11";
    const char* c = "2.5.4.6";
    const NameCase cases[] = {
        {"plain",
         {{c, V_ASN1_PRINTABLESTRING, "JP"},
          {o, V_ASN1_PRINTABLESTRING, "Kelo"},
          {cn, V_ASN1_UTF8STRING, "Signer"}},
         "CN=Signer, O=Kelo, C=JP"},
        {"comma",
         {{o, MBSTRING_UTF8, "Vekar, Kelo & Co"}, {cn, MBSTRING_UTF8, "A"}},
         "CN=A, O=\"Vekar, Kelo & Co\""},
        {"quotes", {{cn, MBSTRING_UTF8, "The \"Quoted\" CA"}}, "CN=\"The \"\"Quoted\"\" CA\""},
        {"edge blanks", {{cn, MBSTRING_UTF8, " padded "}}, "CN=\" padded \""},
        {"specials", {{cn, MBSTRING_UTF8, "a+b=c<d>e#f;g"}}, "CN=\"a+b=c<d>e#f;g\""},
        {"japanese",
         {{o, MBSTRING_UTF8, "日本テスト"}, {cn, MBSTRING_UTF8, "日本 認証局"}},
         "CN=日本 認証局, O=日本テスト"},
        // The members of a relative name are kept in their encoded (sorted) order.
        {"multi-valued",
         {{cn, MBSTRING_UTF8, "Multi CA"}, {ou, MBSTRING_UTF8, "Signing", true}},
         "OU=Signing + CN=Multi CA"},
        {"keys",
         {{"2.5.4.7", MBSTRING_UTF8, "Town"},
          {"2.5.4.8", MBSTRING_UTF8, "Pref"},
          {"1.2.840.113549.1.9.1", V_ASN1_IA5STRING, "a@b.example"},
          {"0.9.2342.19200300.100.1.25", V_ASN1_IA5STRING, "example"}},
         "DC=example, E=a@b.example, S=Pref, L=Town"},
        {"unknown attribute", {{"1.2.3.4", MBSTRING_UTF8, "v"}}, "OID.1.2.3.4=v"},
    };
    for (const NameCase& k : cases) {
        std::vector<BYTE> der = encode(k.parts);
        EXPECT_EQ(text_of(der, kX500Reverse), k.reversed) << k.label;
        std::vector<BYTE> back;
        ASSERT_TRUE(parse(k.reversed, kX500Reverse, back)) << k.label;
        CERT_NAME_BLOB a{DWORD(der.size()), der.data()}, b{DWORD(back.size()), back.data()};
        EXPECT_TRUE(CertCompareCertificateName(kEncoding, &a, &b)) << k.label;
        // The dotted form reads back too, and so does the unreversed text.
        std::vector<BYTE> dotted;
        ASSERT_TRUE(parse(text_of(der, CERT_OID_NAME_STR | CERT_NAME_STR_REVERSE_FLAG).c_str(),
                          CERT_OID_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, dotted))
            << k.label;
        CERT_NAME_BLOB d{DWORD(dotted.size()), dotted.data()};
        EXPECT_TRUE(CertCompareCertificateName(kEncoding, &a, &d)) << k.label;
        std::vector<BYTE> forward;
        ASSERT_TRUE(parse(text_of(der, CERT_X500_NAME_STR).c_str(), CERT_X500_NAME_STR, forward));
        CERT_NAME_BLOB f{DWORD(forward.size()), forward.data()};
        EXPECT_TRUE(CertCompareCertificateName(kEncoding, &a, &f)) << k.label;
    }
}

TEST(CertName, StringTypesCompareAsTheSameName) {
    // The same name as PrintableString and as UTF8String: other bytes, one name.
    std::vector<BYTE> printable = encode({{"2.5.4.3", V_ASN1_PRINTABLESTRING, "Same Name"}});
    std::vector<BYTE> utf8 = encode({{"2.5.4.3", V_ASN1_UTF8STRING, "same  name"}});
    EXPECT_NE(printable, utf8);
    CERT_NAME_BLOB a{DWORD(printable.size()), printable.data()}, b{DWORD(utf8.size()), utf8.data()};
    EXPECT_TRUE(CertCompareCertificateName(kEncoding, &a, &b));
    std::vector<BYTE> other = encode({{"2.5.4.3", V_ASN1_UTF8STRING, "Other Name"}});
    CERT_NAME_BLOB c{DWORD(other.size()), other.data()};
    EXPECT_FALSE(CertCompareCertificateName(kEncoding, &a, &c));
}

TEST(CertName, MalformedTextsAreRefusedWhereTheyGoWrong) {
    struct Bad {
        const char* text;
        size_t at;
    };
    const Bad bad[] = {
        {"CN", 0},           {"=x", 0},         {"ZZ=1", 0},     {"CN=\"open", 3}, {"CN=a,", 5},
        {"CN=a, O=b\"c", 9}, {"OID.1..2=x", 0}, {"CN=#12G4", 3}, {"CN=a + =b", 7},
    };
    for (const Bad& b : bad) {
        std::vector<BYTE> out;
        LPCSTR error = nullptr;
        EXPECT_FALSE(parse(b.text, kX500Reverse, out, &error)) << b.text;
        EXPECT_EQ(GetLastError(), CRYPT_E_INVALID_X500_STRING) << b.text;
        ASSERT_NE(error, nullptr) << b.text;
        EXPECT_EQ(size_t(error - b.text), b.at) << b.text;
    }
    std::vector<BYTE> empty;
    EXPECT_TRUE(parse("", kX500Reverse, empty)) << "an empty text is the empty name";
    EXPECT_EQ(empty, (std::vector<BYTE>{0x30, 0x00}));
}

TEST(CertName, HexValuesAndSizeProtocol) {
    // "#" and the value's encoding: here a PrintableString "AB".
    std::vector<BYTE> hexed;
    ASSERT_TRUE(parse("CN=#13024142", kX500Reverse, hexed));
    std::vector<BYTE> plain = encode({{"2.5.4.3", V_ASN1_PRINTABLESTRING, "AB"}});
    EXPECT_EQ(hexed, plain);
    DWORD n = 1;
    BYTE small[1];
    EXPECT_FALSE(CertStrToNameA(kEncoding, "CN=x", kX500Reverse, nullptr, small, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    EXPECT_GT(n, 1u);
    // A short text buffer gets a cut, terminated text and the count written.
    CERT_NAME_BLOB blob{DWORD(plain.size()), plain.data()};
    char cut[4];
    EXPECT_EQ(CertNameToStrA(kEncoding, &blob, kX500Reverse, cut, sizeof cut), 4u);
    EXPECT_STREQ(cut, "CN=");
}

} // namespace
