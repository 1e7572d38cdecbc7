// Stores as folders, over certificates and lists made by python3-cryptography
// and openssl: what a store holds, the key property, finding by issuer and
// serial, link checks, revocation lists and their signatures, key loading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/crypto/crypto_control.h"
#include "platform/crypto/win32_crypt.h"
#include "tests/support/files.h"
#include "tests/support/test_pki.h"

using namespace kv::win32;
using kv::test::PkiStores;
using kv::test::TestPki;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Display names in the order the store hands them out. The store is opened afresh on each call, so
// a change made in the folder in between shows up. Each step of the enumeration frees the context
// passed to it, so none is freed here.
std::vector<std::string> subjects(const char* store) {
    std::vector<std::string> out;
    HCERTSTORE s = CertOpenSystemStoreA(0, store);
    EXPECT_NE(s, nullptr);
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(s, nullptr); c;
         c = CertEnumCertificatesInStore(s, c)) {
        char text[256];
        CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, sizeof text);
        out.push_back(text);
    }
    EXPECT_TRUE(CertCloseStore(s, CERT_CLOSE_STORE_FORCE_FLAG));
    return out;
}

// The caller frees the context. `der` is gone when this returns, so the tests depend on the
// context holding its own copy of the bytes.
PCCERT_CONTEXT context_of(const TestPki& pki, const std::string& name) {
    std::vector<uint8_t> der = pki.der(name);
    return CertCreateCertificateContext(kEncoding, der.data(), DWORD(der.size()));
}

TEST(CertStore, HoldsTheReadableCertificatesOfItsFolder) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    EXPECT_TRUE(subjects("MY").empty());
    std::filesystem::remove_all(stores.folder() + "/AddressBook");
    EXPECT_TRUE(subjects("AddressBook").empty()) << "a missing folder is an empty store";
    // A name that is no store at all fails to open, unlike a known store whose folder is missing.
    EXPECT_EQ(CertOpenSystemStoreA(0, "NOPE"), nullptr);

    stores.add("CA", "inter");
    stores.add("CA", "leaf_good", true);
    const std::string ca = stores.folder() + "/CA/";
    // Two certificates in one PEM file, a stray key, garbage, a FIFO (which
    // must not block the reader) and an oversized file.
    kv::test::write_text(ca + "both.pem", kv::test::read_text(pki.pem("leaf_expired")) +
                                              kv::test::read_text(pki.pem("leaf_notyet")));
    kv::test::write_text(ca + "stray.key", kv::test::read_text(pki.key("leaf_good")));
    kv::test::write_text(ca + "garbage.der", "not a certificate");
    ASSERT_EQ(::mkfifo((ca + "pipe.der").c_str(), 0600), 0);
    kv::test::write_bytes(ca + "huge.der", std::vector<uint8_t>((1u << 20) + 1, 0x30));
    // The order follows the file names: both.pem with its two certificates in the order written,
    // then the ones added as inter and leaf_good. The other files add nothing, not even an empty
    // entry.
    EXPECT_EQ(subjects("CA"),
              (std::vector<std::string>{"Expired Signer", "Future Signer",
                                        "Kelo Vekar Test Intermediate", "Good Signer"}));
    // A file replaced in place is read again.
    std::filesystem::remove(ca + "both.pem");
    // DER bytes under a .pem name: the content has to decide how the file is read. As both.pem
    // sorts first, its new certificate must now be at the front.
    kv::test::write_bytes(ca + "both.pem", pki.der("leaf_keyenc"));
    EXPECT_EQ(subjects("CA").front(), "Encipherment Only");
}

TEST(CertStore, FindsBySerialNumberAndCanonicalIssuer) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    stores.add_with_key("leaf_good");
    stores.add("MY", "leaf_nokey");
    HCERTSTORE my = CertOpenSystemStoreA(0, "MY");
    ASSERT_NE(my, nullptr);
    PCCERT_CONTEXT good = context_of(pki, "leaf_good");
    ASSERT_NE(good, nullptr);

    // The issuer re-encoded from its text (UTF8String where the certificate
    // has PrintableString) and the serial with a redundant sign byte.
    char issuer_text[512];
    CertNameToStrA(kEncoding, &good->pCertInfo->Issuer,
                   CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, issuer_text,
                   sizeof issuer_text);
    BYTE issuer[512];
    DWORD issuer_length = sizeof issuer;
    ASSERT_TRUE(CertStrToNameA(kEncoding, issuer_text,
                               CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, nullptr, issuer,
                               &issuer_length, nullptr));
    // Guards the test itself: were the bytes equal, the search below could succeed by plain
    // comparison and prove nothing about canonical names.
    EXPECT_NE(std::vector<BYTE>(issuer, issuer + issuer_length),
              std::vector<BYTE>(good->pCertInfo->Issuer.pbData,
                                good->pCertInfo->Issuer.pbData + good->pCertInfo->Issuer.cbData));
    std::vector<BYTE> serial(good->pCertInfo->SerialNumber.pbData,
                             good->pCertInfo->SerialNumber.pbData +
                                 good->pCertInfo->SerialNumber.cbData);
    // CryptoAPI keeps a serial number with its least significant byte first, so back() is the top
    // byte. With its high bit clear, a further zero changes the length but not the value: 34 12
    // and 34 12 00 are both 0x1234.
    if (!(serial.back() & 0x80)) {
        serial.push_back(0x00);
    }
    CERT_INFO id{};
    id.Issuer = {issuer_length, issuer};
    id.SerialNumber = {DWORD(serial.size()), serial.data()};
    PCCERT_CONTEXT found = CertGetSubjectCertificateFromStore(my, kEncoding, &id);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(CertCompareCertificate(kEncoding, found->pCertInfo, good->pCertInfo));

    // The key property names the certificate's file; without a key file there is none.
    DWORD size = 0;
    ASSERT_TRUE(
        CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
    std::vector<BYTE> prop(size);
    ASSERT_TRUE(
        CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, prop.data(), &size));
    auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(prop.data());
    std::u16string container(info->pwszContainerName);
    EXPECT_EQ(std::string(container.begin(), container.end()),
              stores.folder() + "/MY/leaf_good.der");
    PCCERT_CONTEXT keyless = nullptr;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(my, nullptr); c;
         c = CertEnumCertificatesInStore(my, c)) {
        if (!CertCompareCertificate(kEncoding, c->pCertInfo, good->pCertInfo)) {
            // The next step of the enumeration frees `c`, so a reference is taken to keep it. Of
            // the two certificates in MY, the one that is not `good` is leaf_nokey.
            keyless = CertDuplicateCertificateContext(c);
        }
    }
    ASSERT_NE(keyless, nullptr);
    EXPECT_FALSE(
        CertGetCertificateContextProperty(keyless, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);

    // Another serial number finds nothing.
    serial[0] ^= 1;
    // `id` still points at the bytes of `serial`, so the flipped bit changes the number searched
    // for without filling `id` again.
    EXPECT_EQ(CertGetSubjectCertificateFromStore(my, kEncoding, &id), nullptr);
    CertFreeCertificateContext(keyless);
    CertFreeCertificateContext(found);
    CertFreeCertificateContext(good);
    EXPECT_TRUE(CertCloseStore(my, CERT_CLOSE_STORE_FORCE_FLAG));
}

TEST(CertStore, LinkChecksReportWhatFailed) {
    const TestPki& pki = TestPki::shared();
    struct Link {
        const char* subject;
        const char* issuer;
        // The bits still set after the call: one stays for each check that failed, 0 means that
        // both passed.
        DWORD left;
    };
    const Link links[] = {
        {"leaf_good", "inter", 0},
        {"leaf_expired", "inter", CERT_STORE_TIME_VALIDITY_FLAG},
        {"leaf_notyet", "inter", CERT_STORE_TIME_VALIDITY_FLAG},
        {"leaf_stranger", "inter", CERT_STORE_SIGNATURE_FLAG},
        {"inter", "root", 0},
        {"leaf_good", "root", CERT_STORE_SIGNATURE_FLAG},
    };
    for (const Link& l : links) {
        PCCERT_CONTEXT s = context_of(pki, l.subject);
        PCCERT_CONTEXT i = context_of(pki, l.issuer);
        // Set anew for each pair because the call clears the bits of the checks that passed. For
        // leaf_expired the signature bit goes and the time bit stays.
        DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
        // True even for a bad link: the return value says that the checks were made, and only
        // `flags` carries their outcome.
        EXPECT_TRUE(CertVerifySubjectCertificateContext(s, i, &flags));
        EXPECT_EQ(flags, l.left) << l.subject << " by " << l.issuer;
        CertFreeCertificateContext(s);
        CertFreeCertificateContext(i);
    }
}

TEST(CertStore, RevocationListsOfAnIssuerCarryTheirSignatureVerdict) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    stores.add_crl("inter");
    stores.add_crl("forged");
    stores.add_crl("root");
    HCERTSTORE ca = CertOpenSystemStoreA(0, "CA");
    PCCERT_CONTEXT inter = context_of(pki, "inter");
    std::vector<DWORD> verdicts;
    PCCRL_CONTEXT crl = nullptr;
    // Each call frees the list passed in and returns the next one, so `crl` is not freed here.
    // `flags` is both question and answer and has to be set again every round.
    for (;;) {
        DWORD flags = CERT_STORE_SIGNATURE_FLAG;
        crl = CertGetCRLFromStore(ca, inter, crl, &flags);
        if (!crl) {
            break;
        }
        // A cleared bit means a good signature. The list of root never gets here, since only lists
        // that carry inter's name are returned: two verdicts out of three lists.
        verdicts.push_back(flags);
    }
    // forged.crl sorts first: inter's name, a stranger's signature.
    EXPECT_EQ(verdicts, (std::vector<DWORD>{CERT_STORE_SIGNATURE_FLAG, 0}));
    int all = 0;
    for (crl = nullptr;;) {
        DWORD flags = CERT_STORE_NO_ISSUER_FLAG;
        crl = CertGetCRLFromStore(ca, nullptr, crl, &flags);
        if (!crl) {
            break;
        }
        ++all;
    }
    EXPECT_EQ(all, 3);
    CertFreeCertificateContext(inter);
    CertCloseStore(ca, 0);
}

TEST(CertStore, KeysLoadOnlyWhenTheyOpenAndMatch) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    struct KeyCase {
        const char* name;
        bool loads;
    };
    const KeyCase cases[] = {
        {"leaf_good", true}, {"leaf_p256", true}, {"leaf_locked", false}, {"leaf_mismatch", false}};
    for (const KeyCase& k : cases) {
        stores.add_with_key(k.name);
        const std::string container = stores.folder() + "/MY/" + k.name + ".der";
        for (const char* provider : {MS_DEF_PROV_A, MS_ENHANCED_PROV_A}) {
            HCRYPTPROV prov = 0;
            // The type is PROV_RSA_FULL in each case, yet leaf_p256 has to load under it too, with
            // either provider name.
            EXPECT_EQ(CryptAcquireContextA(&prov, container.c_str(), provider, PROV_RSA_FULL, 0) !=
                          0,
                      k.loads)
                << k.name << " " << provider;
            // `prov` starts at 0, so a refusal that left it alone leads to the error check and
            // nothing is released.
            if (prov) {
                EXPECT_TRUE(CryptReleaseContext(prov, 0));
            } else {
                EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET) << k.name;
            }
        }
    }
}

TEST(CertStore, OldBasicConstraintsDecode) {
    const TestPki& pki = TestPki::shared();
    struct Decoded {
        const char* name;
        DWORD bytes;
        BYTE first;
    };
    // `first` is the leading byte of the subject type's bit string, 0x80 for a CA and 0x40 for an
    // end entity. The empty one has no bytes, so its 0 is never compared.
    const Decoded cases[] = {{"bc10_ca", 1, 0x80}, {"bc10_ee", 1, 0x40}, {"bc10_empty", 0, 0}};
    for (const Decoded& d : cases) {
        PCCERT_CONTEXT c = context_of(pki, d.name);
        const CERT_EXTENSION* ext = nullptr;
        for (DWORD i = 0; i < c->pCertInfo->cExtension; ++i) {
            if (std::string(c->pCertInfo->rgExtension[i].pszObjId) == "2.5.29.10") {
                ext = &c->pCertInfo->rgExtension[i];
            }
        }
        ASSERT_NE(ext, nullptr) << d.name;
        DWORD size = 0;
        ASSERT_TRUE(CryptDecodeObject(kEncoding, X509_BASIC_CONSTRAINTS, ext->Value.pbData,
                                      ext->Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, nullptr, &size));
        std::vector<BYTE> buffer(size);
        ASSERT_TRUE(CryptDecodeObject(kEncoding, X509_BASIC_CONSTRAINTS, ext->Value.pbData,
                                      ext->Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, buffer.data(),
                                      &size));
        // CRYPT_DECODE_NOCOPY_FLAG lets the decoded structure point into the encoded bytes, so
        // `c`, which holds them, is freed only after the checks.
        auto* bc = reinterpret_cast<const CERT_BASIC_CONSTRAINTS_INFO*>(buffer.data());
        EXPECT_EQ(bc->SubjectType.cbData, d.bytes) << d.name;
        if (d.bytes) {
            EXPECT_EQ(bc->SubjectType.pbData[0], d.first) << d.name;
        }
        CertFreeCertificateContext(c);
    }
}

} // namespace
