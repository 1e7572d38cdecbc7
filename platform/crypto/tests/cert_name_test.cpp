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

// The name prints as `reversed` with the reverse flag, and each of its text
// forms reads back as the same name.
void expect_printed_and_read_back(std::vector<BYTE> der, const std::string& reversed) {
    EXPECT_EQ(text_of(der, kX500Reverse), reversed);
    CERT_NAME_BLOB a{DWORD(der.size()), der.data()};
    for (DWORD type : {kX500Reverse, DWORD(CERT_X500_NAME_STR),
                       DWORD(CERT_OID_NAME_STR | CERT_NAME_STR_REVERSE_FLAG),
                       DWORD(CERT_OID_NAME_STR | CERT_NAME_STR_ENABLE_T61_UNICODE_FLAG |
                             CERT_NAME_STR_REVERSE_FLAG)}) {
        const std::string text = text_of(der, type);
        std::vector<BYTE> back;
        ASSERT_TRUE(parse(text.c_str(), type, back)) << text;
        CERT_NAME_BLOB b{DWORD(back.size()), back.data()};
        EXPECT_TRUE(CertCompareCertificateName(kEncoding, &a, &b)) << text;
    }
}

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
        SCOPED_TRACE(k.label);
        expect_printed_and_read_back(encode(k.parts), k.reversed);
    }
}

// Values that text of their own cannot carry back: blanks alone, nothing,
// types the reader would not make again, characters or bytes outside the
// type. The first are quoted; the rest print as "#" and their encoding.
TEST(CertName, ValuesTextCannotCarryPrintSoTheyReadBack) {
    const char* cn = "2.5.4.3";
    const char* c = "2.5.4.6";
    const char* e = "1.2.840.113549.1.9.1";
    const std::string long_cn(65, 'x');
    std::string long_hex = "CN=#0C41";
    for (size_t i = 0; i < long_cn.size(); ++i) {
        long_hex += "78";
    }
    struct HexCase {
        const char* label;
        std::vector<Part> parts;
        std::string reversed;
    };
    const HexCase cases[] = {
        {"tabs alone", {{cn, V_ASN1_UTF8STRING, "\t\t"}}, "CN=\"\t\t\""},
        {"a blank alone", {{cn, V_ASN1_UTF8STRING, " "}}, "CN=\" \""},
        {"an empty text", {{cn, V_ASN1_UTF8STRING, ""}}, "CN=\"\""},
        // A country must be two characters long when read from text.
        {"an empty country", {{c, V_ASN1_IA5STRING, ""}}, "C=\"\""},
        {"a NumericString of letters",
         {{"1.2.3.14", V_ASN1_NUMERICSTRING, "AB"}},
         "OID.1.2.3.14=#12024142"},
        {"a NumericString of digits", {{cn, V_ASN1_NUMERICSTRING, "12"}}, "CN=#12023132"},
        {"a NumericString of Latin-1 bytes",
         {{"1.24", V_ASN1_NUMERICSTRING, "N\xe2"}},
         "OID.1.24=#12024EE2"},
        {"a country that is not printable", {{c, V_ASN1_IA5STRING, "a@"}}, "C=#16026140"},
        {"an e-mail address that is not ASCII",
         {{e, V_ASN1_UTF8STRING, "\xc3\xa9@x"}},
         "E=#0C04C3A94078"},
        {"a common name longer than its text may be",
         {{cn, V_ASN1_UTF8STRING, long_cn.c_str()}},
         long_hex},
        // What reads back as it stands keeps its text.
        {"a T61String of Latin-1", {{cn, V_ASN1_T61STRING, "caf\xe9"}}, "CN=caf\xc3\xa9"},
        {"a tab before the text", {{cn, V_ASN1_UTF8STRING, "\tX"}}, "CN=\tX"},
        {"an IA5String common name", {{cn, V_ASN1_IA5STRING, "a@b"}}, "CN=a@b"},
    };
    for (const HexCase& k : cases) {
        SCOPED_TRACE(k.label);
        expect_printed_and_read_back(encode(k.parts), k.reversed);
    }
}

TEST(CertName, EncodedValuesKeepTheirBytes) {
    // A name of one x500UniqueIdentifier (2.5.4.45) or common name value.
    auto name_of = [](std::vector<BYTE> value) {
        std::vector<BYTE> attribute = {0x06, 0x03, 0x55, 0x04, 0x2D};
        attribute.insert(attribute.end(), value.begin(), value.end());
        std::vector<BYTE> der = {0x30, BYTE(attribute.size() + 4), 0x31, BYTE(attribute.size() + 2),
                                 0x30, BYTE(attribute.size())};
        der.insert(der.end(), attribute.begin(), attribute.end());
        return der;
    };
    struct EncodedCase {
        const char* label;
        std::vector<BYTE> value;
        const char* reversed;
    };
    const EncodedCase cases[] = {
        // The last byte ends in zeros that an encoder left to itself would
        // count as unused.
        {"a bit string with no unused bits", {0x03, 0x02, 0x00, 0x80}, "OID.2.5.4.45=#03020080"},
        // ... or drop, as trailing zero bytes.
        {"a bit string ending in a zero byte",
         {0x03, 0x04, 0x07, 0x67, 0x37, 0x00},
         "OID.2.5.4.45=#030407673700"},
        {"a PrintableString holding a NUL", {0x13, 0x02, 0x00, 0x41}, "OID.2.5.4.45=#13020041"},
        {"a UTF8String holding a NUL", {0x0C, 0x02, 0x41, 0x00}, "OID.2.5.4.45=#0C024100"},
    };
    for (const EncodedCase& k : cases) {
        SCOPED_TRACE(k.label);
        expect_printed_and_read_back(name_of(k.value), k.reversed);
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
