// Names read from text under a caller's Turkish LC_CTYPE, where toupper('i')
// is not 'I': the attribute keys must still fold as ASCII. localedef makes
// the locale where none is installed.
#include <gtest/gtest.h>

#include "platform/crypto/tests/cert_name_support.h"
#include "tests/support/scoped_locale.h"

using namespace cert_name_test;

namespace {

TEST(CertNameLocale, KeysOfEveryCaseReadTheSameUnderATurkishLcCtype) {
    // Each text with its keys in capitals, in small letters and mixed.
    const char* const texts[][3] = {
        {"CN=Signer, O=Kelo, C=TR", "cn=Signer, o=Kelo, c=TR", "Cn=Signer, o=Kelo, C=TR"},
        {"SERIALNUMBER=42, T=Chief, I=IK", "serialnumber=42, title=Chief, i=IK",
         "SerialNumber=42, Title=Chief, i=IK"},
        {"E=ilke@example.test, STREET=Istiklal 1, L=Izmir, S=Izmir",
         "email=ilke@example.test, street=Istiklal 1, l=Izmir, st=Izmir",
         "Email=ilke@example.test, Street=Istiklal 1, L=Izmir, St=Izmir"},
        {"OID.1.2.3.4=v, DC=example, G=Irem, SN=Isik", "oid.1.2.3.4=v, dc=example, g=Irem, sn=Isik",
         "Oid.1.2.3.4=v, Dc=example, G=Irem, Sn=Isik"},
    };
    std::vector<std::vector<BYTE>> in_c;
    for (const auto& row : texts) {
        std::vector<BYTE> first;
        ASSERT_TRUE(parse(row[0], kX500Reverse, first)) << row[0];
        for (const char* text : row) {
            std::vector<BYTE> der;
            ASSERT_TRUE(parse(text, kX500Reverse, der)) << text;
            EXPECT_EQ(der, first) << text;
        }
        in_c.push_back(first);
    }

    kv::test::TurkishLetters turkish;
    REQUIRE_LOCALE(turkish);

    for (size_t r = 0; r < std::size(texts); ++r) {
        for (const char* text : texts[r]) {
            std::vector<BYTE> der;
            LPCSTR error = nullptr;
            EXPECT_TRUE(parse(text, kX500Reverse, der, &error))
                << text << ": refused at " << (error ? error : "(none)");
            EXPECT_EQ(der, in_c[r]) << text << ": the name of the C locale";
        }
    }
}

} // namespace
