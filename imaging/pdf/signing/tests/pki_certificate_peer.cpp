// Certificates and the certificate database over a PKI made at test time by
// python3-cryptography and openssl.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_certificate.h"
#include "imaging/pdf/signing/pki_certificate_db.h"
#include "imaging/pdf/signing/pki_error.h"
#include "imaging/pdf/signing/pki_signature.h"
#include "platform/crypto/crypto_control.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_pki.h"

using kv::test::PkiStores;
using kv::test::TestPki;
using namespace kv::win32;

namespace {

// Reads certificates made at test time, then uses their own issuer and serial values as search
// keys for the certificate database and the signature engine. The text and binary forms of a name
// or serial must therefore lead to the same certificate. PkiStores provides the stores that are
// searched, so it has to be filled before a lookup. Failures are compared as whole messages, in
// which each level that catches an exception adds its line after the inner ones.
pki::Certificate load(const TestPki& pki, const std::string& name) {
    std::vector<uint8_t> der = pki.der(name);
    const uint32_t n = uint32_t(der.size());
    return pki::Certificate(der.data(), n);
}

// Only exceptions of type E are turned into text; another type leaves the helper and fails the
// test. A call that does not throw yields "(no exception)", so a missing failure shows up as an
// ordinary string mismatch.
template <typename E, typename F> std::string message_of(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.getMessage();
    }
    return "(no exception)";
}

TEST(PkiCertificate, FailureTextsByteForByte) {
    // The typed variable selects the constructor that takes a context; a bare nullptr would not
    // say which overload is meant.
    PCCERT_CONTEXT none = nullptr;
    EXPECT_EQ(
        message_of<pki::CertificateException>([&] { pki::Certificate c(none); }),
        "CERT-0201 [ Function = constructor:if(in_pccert_context == NULL), Value = 0x0 ] \r\n");
    // Plain text is no ASN.1 structure, so decoding fails and the Value field carries the system's
    // error code in lower-case hex. The checks made by the class itself, above and below, report
    // 0x0 instead.
    const uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'e', 'r', 't'};
    const uint32_t n = sizeof garbage;
    EXPECT_EQ(message_of<pki::CertificateException>([&] { pki::Certificate c(garbage, n); }),
              "CERT-0401 [ Function = constructor:CertCreateCertificateContext, Value = 0x8009310b "
              "] \r\n");
    // Copy construction from an empty certificate throws, while assignment from one is allowed and
    // empties the target, as the next test shows.
    pki::Certificate empty;
    EXPECT_EQ(
        message_of<pki::CertificateException>([&] { pki::Certificate c(empty); }),
        "CERT-0601 [ Function = copyConstructor:if(in_certificate.isEmpty() == TRUE), Value = "
        "0x0 ] \r\n");
    struct Query {
        const char* id;
        std::function<void()> call;
    };
    // Each getter has its own number, so the message alone tells which one met the empty
    // certificate.
    const Query queries[] = {
        {"CERT-0901 [ Function = getIssuer:if(isEmpty() == TRUE)", [&] { empty.getIssuer(); }},
        {"CERT-1001 [ Function = getIssuerBinary:if", [&] { empty.getIssuerBinary(); }},
        {"CERT-1101 [ Function = getIssuerCN:if", [&] { empty.getIssuerCN(); }},
        {"CERT-1201 [ Function = getSerial:if", [&] { empty.getSerial(); }},
        {"CERT-1301 [ Function = getSerialBinary:if", [&] { empty.getSerialBinary(); }},
        {"CERT-1401 [ Function = getSubject:if", [&] { empty.getSubject(); }},
        {"CERT-1601 [ Function = getSubjectCN:if", [&] { empty.getSubjectCN(); }},
        {"CERT-1701 [ Function = getValidity:if",
         [&] {
             uint64_t a, b;
             empty.getValidity(a, b);
         }},
    };
    for (const Query& q : queries) {
        std::string m = message_of<pki::CertificateException>(q.call);
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the message is left open.
        EXPECT_EQ(m.rfind(q.id, 0), 0u) << m;
    }
}

TEST(PkiCertificate, TextsSerialsAndCopies) {
    const TestPki& pki = TestPki::shared();
    pki::Certificate good = load(pki, "leaf_good");
    // Names read from the most specific part outwards, CN first and C last. Code that parses such
    // a text back has to reverse the order again.
    EXPECT_EQ(good.getIssuer(), "CN=Kelo Vekar Test Intermediate, O=Kelo Vekar Test, C=JP");
    EXPECT_EQ(good.getSubject(), "CN=Good Signer, O=Kelo Vekar Test, C=JP");
    EXPECT_EQ(good.getIssuerCN(), "Kelo Vekar Test Intermediate");
    EXPECT_EQ(good.getSubjectCN(), "Good Signer");
    EXPECT_EQ(good.getSerial(), pki.serial("leaf_good"));
    // openssl's -set_serial, printed with the sign byte where DER has one.
    EXPECT_EQ(load(pki, "leaf_s1234").getSerial(), "1234");
    // The serial 0x80 has its top bit set, so DER puts a zero byte in front to keep the number
    // positive. The text keeps that byte and reads 0080, whereas 1234 needs none.
    EXPECT_EQ(load(pki, "leaf_s80").getSerial(), "0080");
    pki::Binary s80 = load(pki, "leaf_s80").getSerialBinary();
    ASSERT_EQ(s80.length, 2);
    // The binary serial runs from the least significant byte, as CryptoAPI integers do: the text
    // 0080 becomes 80, then 00. Reversing it once more would break store lookups.
    EXPECT_EQ(s80.data[0], 0x80);
    EXPECT_EQ(s80.data[1], 0x00);

    pki::Certificate copy(good);
    // compare goes by the certificate and not by the pointer: it holds here although the two
    // contexts differ.
    EXPECT_TRUE(copy.compare(good));
    EXPECT_NE(copy.getContext(), good.getContext()) << "each holds a context of its own";
    EXPECT_FALSE(copy.compare(load(pki, "leaf_revoked")));
    copy = pki::Certificate();
    EXPECT_TRUE(copy.isEmpty()) << "an empty source empties the target";
    EXPECT_TRUE(copy.compare(pki::Certificate()));
    EXPECT_FALSE(copy.compare(good));
    uint64_t before = 0, after = 0;
    load(pki, "leaf_expired").getValidity(before, after);
    EXPECT_LT(before, after);
}

TEST(PkiCertificate, FailedAllocationNamesItsSize) {
    const TestPki& pki = TestPki::shared();
    pki::Certificate good = load(pki, "leaf_good");
    // The failing allocation is the buffer for the text and its terminating zero, hence the + 1.
    // The size has to be taken before the hook is armed, because getIssuer allocates too.
    const size_t size = good.getIssuer().size() + 1;
    pki::failAllocation(1);
    std::string m = message_of<pki::CertificateException>([&] { good.getIssuer(); });
    // Disarms the hook before the test does anything else that might allocate through it.
    pki::failAllocation(0);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "CERT-0902 [ Function = getIssuer:new, Value = 0x%zx ] \r\n", size);
    EXPECT_EQ(m, expected);
}

TEST(PkiCertificateDB, IssuerTextsFindTheirCertificateInMY) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    // leaf_good's issuer is PrintableString: its text comes back UTF8String.
    for (const char* name : {"leaf_good", "leaf_ca_comma", "leaf_ca_quote", "leaf_ca_japan",
                             "leaf_ca_multi", "leaf_ca_numeric", "leaf_ca_long", "leaf_s80"}) {
        stores.add_with_key(name);
        pki::Certificate c = load(pki, name);
        const std::string text = c.getIssuer();
        DWORD n = 0;
        // The first call has no buffer and only reports the size in n; the second fills a buffer
        // of that size.
        ASSERT_TRUE(CertStrToNameA(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, text.c_str(),
                                   CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, nullptr,
                                   nullptr, &n, nullptr))
            << text;
        std::vector<BYTE> bytes(n);
        // The reverse flag undoes the printed order. Without it the parts would be encoded from CN
        // to C, and the result would not match the issuer stored in the certificate.
        ASSERT_TRUE(CertStrToNameA(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, text.c_str(),
                                   CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, nullptr,
                                   bytes.data(), &n, nullptr));
        pki::Binary issuer;
        // n now holds the bytes written by the second call, and that is the length the search key
        // must have.
        issuer.assign(bytes.data(), int32_t(n));
        pki::Certificate found;
        EXPECT_EQ(pki::CertificateDB().getCertificateFromMY(issuer, c.getSerialBinary(), found), 0)
            << name << ": " << text;
        EXPECT_TRUE(found.compare(c)) << name;
        // The signature engine finds it from the same texts.
        PkiSignature* engine = PkiSignaturePKCS7_CI::create();
        ASSERT_NE(engine, nullptr);
        int size = 0;
        // Here both keys go in as text, so the engine has to turn the serial text back into its
        // binary form by itself, including the 0080 of leaf_s80.
        EXPECT_TRUE(engine->init_sign(text, c.getSerial(), &size))
            << name << ": " << engine->getMessage();
        EXPECT_GT(size, 0) << name;
        engine->release();
    }
    EXPECT_EQ(load(pki, "leaf_ca_comma").getIssuer(),
              "CN=\"Comma, Test CA\", O=\"Vekar, Kelo & Co\"");
    // A quote inside a quoted value is doubled and the whole value is wrapped in quotes, so The
    // "Quoted" CA prints as shown. The comma case above needs only the outer quotes.
    EXPECT_EQ(load(pki, "leaf_ca_quote").getIssuer(), "CN=\"The \"\"Quoted\"\" CA\"");
    EXPECT_EQ(load(pki, "leaf_ca_japan").getIssuer(), "CN=日本 認証局, O=日本テスト, C=JP");
    // The plus sign joins two attributes of one name part, where a comma would make them two
    // separate parts.
    EXPECT_EQ(load(pki, "leaf_ca_multi").getIssuer(), "OU=Signing + CN=Multi CA");
    // An attribute type without a short name prints as OID. and its number, followed by # and its
    // encoded value in hex, which the parser can take back.
    EXPECT_EQ(load(pki, "leaf_ca_numeric").getIssuer(),
              "CN=Numeric CA, O=\"\t\t\", OID.1.2.3.14=#12024142");
    EXPECT_GT(load(pki, "leaf_ca_long").getIssuer().size(), 300u);
}

TEST(PkiCertificateDB, FailuresStackInnermostFirst) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    pki::Certificate c = load(pki, "leaf_good");
    pki::Certificate out;
    std::string m;
    {
        // The failure hits the innermost step, opening the provider, and two outer levels then
        // catch and rethrow. Only the first line has a system error; the outer ones carry 0x0.
        kv::crypto::FailCall fail("CryptAcquireContextA", NTE_PROVIDER_DLL_FAIL);
        m = message_of<pki::CertificateDBException>([&] {
            pki::CertificateDB().getCertificateFromMY(c.getIssuerBinary(), c.getSerialBinary(),
                                                      out);
        });
    }
    EXPECT_EQ(m, "DB-1901 [ Function = openCSP:CryptAcquireContext, Value = 0x8009001d ] \r\n"
                 "DB-2301 [ Function = getCertificate:openCSP, Value = 0x0 ] \r\n"
                 "DB-0301 [ Function = getCertificateFromMY:getCertificate, Value = 0x0 ] \r\n");
    {
        // Here the search gets as far as closing the store. A failed close still makes the whole
        // lookup throw, with step 2306 of getCertificate in place of 2301.
        kv::crypto::FailCall fail("CertCloseStore", ERROR_INVALID_HANDLE);
        m = message_of<pki::CertificateDBException>([&] {
            pki::CertificateDB().getCertificateFromMY(c.getIssuerBinary(), c.getSerialBinary(),
                                                      out);
        });
    }
    EXPECT_EQ(m, "DB-2201 [ Function = closeCertificateDB:CertCloseStore, Value = 0x6 ] \r\n"
                 "DB-2306 [ Function = getCertificate:closeCertificateDB, Value = 0x0 ] \r\n"
                 "DB-0301 [ Function = getCertificateFromMY:getCertificate, Value = 0x0 ] \r\n");
    pki::Binary name = c.getIssuerBinary();
    std::vector<pki::Certificate> list;
    // A stand-by object with code 0 and no useful text: if the call below did not throw, both
    // checks after it would fail.
    pki::CertificateDBException e(0, "", "", 0);
    try {
        // Store number 5 cannot be opened. The number comes back as the Value of the innermost
        // line.
        pki::CertificateDB().getCertificateList(5, 2, &name, list, 0, 0);
    } catch (const pki::CertificateDBException& caught) {
        e = caught;
    }
    EXPECT_EQ(e.getCode(), 6);
    // For the outer line only its number is compared, so the wording after DB-2402 is free.
    EXPECT_EQ(e.getMessage().rfind(
                  "DB-2101 [ Function = openCertificateDB:CertOpenSystemStore, Value = 0x5 ] \r\n"
                  "DB-2402",
                  0),
              0u)
        << e.getMessage();
}

TEST(PkiCertificateDB, ListsStopAtTheirMaximumAndChecksSelect) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    // Two certificates with the same issuer go into the store that the searches below address as
    // 3, enough to overrun a maximum of one.
    stores.add("CA", "leaf_good");
    stores.add("CA", "leaf_revoked");
    pki::Binary issuer = load(pki, "leaf_good").getIssuerBinary();
    std::vector<pki::Certificate> list;
    pki::CertificateDB db;
    // The last argument is the maximum. With 1 and two matches the list keeps one certificate, and
    // the return value 2 reports that it stopped early.
    EXPECT_EQ(db.getCertificateList(3, 2, &issuer, list, 0, 1), 2);
    EXPECT_EQ(list.size(), 1u);
    // A maximum of 0 means no limit. The size is 2 and not 3, so the call replaces the earlier
    // contents of the list instead of adding to them.
    EXPECT_EQ(db.getCertificateList(3, 2, &issuer, list, 0, 0), 0);
    EXPECT_EQ(list.size(), 2u);
    // Check 4 keeps only certification authorities. An empty result still returns 0, so callers
    // have to look at the list to learn whether something was found.
    EXPECT_EQ(db.getCertificateList(3, 4, &issuer, list, 0, 0), 0);
    EXPECT_TRUE(list.empty()) << "end entities are no CAs";
    // With 1 as the fifth argument the name is compared with the subject instead of the issuer.
    EXPECT_EQ(db.getCertificateList(3, 2, &issuer, list, 1, 0), 0);
    EXPECT_TRUE(list.empty()) << "nothing has the intermediate as its subject";
    // Found but refused by the check: 1, and the out certificate stays as it was.
    pki::Certificate out = load(pki, "root");
    pki::Certificate good = load(pki, "leaf_good");
    // out starts as the root so that an unwanted write would show. Check 1 refuses the certificate
    // that check 2 accepts from the same store with the same keys.
    EXPECT_EQ(db.getCertificate(3, 1, good.getIssuerBinary(), good.getSerialBinary(), out), 1);
    EXPECT_TRUE(out.compare(load(pki, "root")));
    EXPECT_EQ(db.getCertificate(3, 2, good.getIssuerBinary(), good.getSerialBinary(), out), 0);
    EXPECT_TRUE(out.compare(good));
}

TEST(PkiCertificateDB, BasicConstraintsAndWhoMayBeACertificationAuthority) {
    const TestPki& pki = TestPki::shared();
    struct Case {
        const char* name;
        int constraints; // checkbasicConstraints
        int as_ca;       // check kind 4
    };
    // checkbasicConstraints gives 1 for a CA, 2 for an end entity and 0 when the certificate does
    // not say. The 0 alone decides nothing: inter_v1 passes as a CA because version 1 has no
    // extensions, and inter_nobc does not.
    const Case cases[] = {
        {"inter", 1, 1},      {"leaf_good", 2, 0},  {"bc10_ca", 1, 1}, {"bc10_ee", 2, 0},
        {"bc10_empty", 0, 0}, {"inter_nobc", 0, 0}, // v3 without constraints: no CA
        {"inter_v1", 0, 1},                         // v1 without constraints: a CA
    };
    pki::CertificateDB db;
    for (const Case& c : cases) {
        pki::Certificate cert = load(pki, c.name);
        EXPECT_EQ(db.checkbasicConstraints(cert.getContext()), c.constraints) << c.name;
        EXPECT_EQ(db.checkCertificate(cert.getContext(), 4), c.as_ca) << c.name;
        // Check 3 needs constraints that name an end entity outright. A certificate that does not
        // say fails it, so inter_nobc is refused by both 3 and 4.
        EXPECT_EQ(db.checkCertificate(cert.getContext(), 3), c.constraints == 2 ? 1 : 0) << c.name;
    }
    // Check 5 is narrower than 4: inter passes as a CA in the table above but is refused here,
    // where the root passes.
    EXPECT_EQ(db.checkCertificate(load(pki, "root").getContext(), 5), 1);
    EXPECT_EQ(db.checkCertificate(load(pki, "inter").getContext(), 5), 0);
    // A null context is refused even under check 2, which accepts leaf_good in the test before. A
    // kind that does not exist, such as 9, refuses too.
    EXPECT_EQ(db.checkCertificate(nullptr, 2), 0);
    EXPECT_EQ(db.checkCertificate(load(pki, "inter").getContext(), 9), 0);
}

TEST(PkiCertificateDB, ChainsRunSubjectFirstToARoot) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    stores.add_trust();
    stores.add("CA", "inter_nobc");
    stores.add("CA", "inter_v1");
    struct Case {
        const char* subject;
        int result;
        std::vector<std::string> chain;
    };
    // A chain holds the subject itself first and the root last. Building one does not vouch for
    // signatures: leaf_stranger gets a full chain by issuer name, and rejecting it is left to the
    // verifier. For leaf_nobc and leaf_orphan the result is 1, meaning that no root was reached.
    const Case cases[] = {
        {"leaf_good", 0, {"leaf_good", "inter", "root"}},
        {"inter", 0, {"inter", "root"}},
        {"leaf_v1", 0, {"leaf_v1", "inter_v1", "root"}},
        {"leaf_nobc", 1, {}}, // a v3 intermediate without constraints gives no chain
        {"leaf_orphan", 1, {}},
        // Signed by a stranger: no candidate verifies, the first one stands in.
        {"leaf_stranger", 0, {"leaf_stranger", "inter", "root"}},
    };
    for (const Case& c : cases) {
        std::vector<pki::Certificate> chain;
        EXPECT_EQ(pki::CertificateDB().getChainCertList(load(pki, c.subject), chain), c.result)
            << c.subject;
        if (c.result != 0) {
            continue;
        }
        // This must stop the test on a mismatch, because the loop below uses the index of one list
        // to read the other.
        ASSERT_EQ(chain.size(), c.chain.size()) << c.subject;
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_TRUE(chain[i].compare(load(pki, c.chain[i]))) << c.subject << " " << i;
        }
    }
}

TEST(PkiCertificateDB, RevocationListsTheIssuerNeverSignedAreDropped) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    stores.add_crl("forged");
    stores.add_crl("inter");
    stores.add_crl("root");
    pki::Certificate inter = load(pki, "inter");
    std::vector<pki::CRL> lists;
    // With an issuer given, a list has to bear its name and its signature. Of the three in the
    // store, root's falls out by name and the forged one by signature.
    pki::CertificateDB().getCRLListFromCA(&inter, lists);
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<uint8_t> inter_crl = kv::test::read_bytes(pki.crl("inter"));
    // The forged list has the same issuer name, so only comparing the encoded bytes proves that
    // the genuine one was kept.
    EXPECT_EQ(std::vector<uint8_t>(lists[0].getContext()->pbCrlEncoded,
                                   lists[0].getContext()->pbCrlEncoded +
                                       lists[0].getContext()->cbCrlEncoded),
              inter_crl);
    // Without an issuer there is no key to check against, so the forged list is returned as well.
    // The count of 3 also shows that the old entry was replaced.
    pki::CertificateDB().getCRLListFromCA(nullptr, lists);
    EXPECT_EQ(lists.size(), 3u) << "without an issuer every list of the store";
}

} // namespace
