// Revocation through the network back end against a loopback OCSP responder
// and CRL server, and the scripted back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/revocation.h"
#include "platform/crypto/win32_crypt.h"
#include "tests/support/test_pki.h"

using namespace kv::win32;

namespace {

// Turns certificate names from a test PKI into contexts, asks CertVerifyRevocation about the chain
// and compares the result, error and index. A chain is listed leaf first, each certificate
// followed by its issuer. The back end is process-wide: each test installs its own, keeps the
// previous one and puts it back at the end. In the network test the order of steps matters,
// because stores and responder answers are changed as it goes.
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct Answer {
    BOOL ok;
    DWORD error;
    DWORD index;
};

Answer check(const kv::test::TestPki& pki, const std::vector<std::string>& names) {
    std::vector<PCCERT_CONTEXT> contexts;
    std::vector<void*> pointers;
    for (const std::string& n : names) {
        // These bytes last for one pass of the loop, while the context is used after it, so the
        // context must own its encoding.
        std::vector<uint8_t> der = pki.der(n);
        contexts.push_back(CertCreateCertificateContext(kEncoding, der.data(), DWORD(der.size())));
        pointers.push_back(const_cast<CERT_CONTEXT*>(contexts.back()));
    }
    CERT_REVOCATION_PARA para{};
    // No issuer or store is named here, so the last certificate's issuer has to be found
    // elsewhere.
    para.cbSize = 24;
    CERT_REVOCATION_STATUS status{};
    status.cbSize = sizeof status;
    BOOL ok = CertVerifyRevocation(kEncoding, CERT_CONTEXT_REVOCATION_TYPE, DWORD(pointers.size()),
                                   pointers.data(), CERT_VERIFY_REV_CHAIN_FLAG, &para, &status);
    for (PCCERT_CONTEXT c : contexts) {
        CertFreeCertificateContext(c);
    }
    return Answer{ok, status.dwError, status.dwIndex};
}

TEST(Revocation, NetworkBackEndAsksTheCertificatesAddresses) {
    kv::test::RevocationServers servers;
    const kv::test::TestPki& pki = servers.pki();
    kv::test::PkiStores stores(pki);
    stores.add("ROOT", "root");
    // OpenSSL's client keeps trying a refused connection until the timeout:
    // a short one keeps the responder that is down quick to judge.
    kv::crypto::NetworkOptions options;
    options.timeout_seconds = 2;
    // Kept for the last line of the test, which is reached even after a mismatch because the
    // checks between are EXPECTs.
    auto previous =
        kv::crypto::set_revocation_backend(kv::crypto::make_network_revocation(options));
    servers.set_ocsp_status("ocsp_revoked", "revoked");
    servers.set_ocsp_status("ocsp_unknown", "unknown");
    struct Case {
        std::vector<std::string> chain;
        BOOL ok;
        DWORD error;
        DWORD index;
    };
    const Case cases[] = {
        {{"ocsp_good", "inter"}, TRUE, 0, 0},
        {{"ocsp_revoked", "inter"}, FALSE, CRYPT_E_REVOKED, 0},
        {{"ocsp_unknown", "inter"}, FALSE, CRYPT_E_NOT_IN_REVOCATION_DATABASE, 0},
        {{"ocsp_down", "inter"}, FALSE, CRYPT_E_REVOCATION_OFFLINE, 0},
        {{"leaf_good", "inter"}, TRUE, 0, 0},
        {{"leaf_revoked", "inter"}, FALSE, CRYPT_E_REVOKED, 0},
        {{"leaf_norevocation", "inter"}, FALSE, CRYPT_E_NO_REVOCATION_CHECK, 0},
        // The last certificate's issuer comes from the stores.
        {{"leaf_good"}, FALSE, CRYPT_E_NO_REVOCATION_CHECK, 0},
        {{"inter"}, TRUE, 0, 0},
    };
    for (const Case& c : cases) {
        Answer a = check(pki, c.chain);
        EXPECT_EQ(a.ok, c.ok) << c.chain[0];
        EXPECT_EQ(a.error, c.error) << c.chain[0];
        EXPECT_EQ(a.index, c.index) << c.chain[0];
    }
    // Must follow the table, where leaf_good alone is expected to fail for want of this issuer.
    stores.add("CA", "inter");
    EXPECT_TRUE(check(pki, {"leaf_good"}).ok) << "the issuer found in CA";
    // Also left until after the table, whose passing chains need inter to be good.
    servers.set_ocsp_status("inter", "revoked");
    Answer a = check(pki, {"ocsp_good", "inter"});
    EXPECT_EQ(a.error, CRYPT_E_REVOKED);
    // The leaf at 0 passed, so the index points at inter, the second in the chain.
    EXPECT_EQ(a.index, 1u);
    kv::crypto::set_revocation_backend(previous);
}

TEST(Revocation, ScriptedBackEndAnswersBySerial) {
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    auto script = std::make_shared<kv::crypto::ScriptedRevocation>();
    // Only this serial gets a scripted answer; leaf_good has none and counts as not revoked.
    script->answer(pki.serial("inter"), CRYPT_E_REVOKED);
    auto previous = kv::crypto::set_revocation_backend(script);
    Answer a = check(pki, {"leaf_good", "inter"});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, CRYPT_E_REVOKED);
    EXPECT_EQ(a.index, 1u);
    // No issuer is supplied or put in a store, yet this passes: the script goes by serial alone,
    // unlike the network back end.
    EXPECT_TRUE(check(pki, {"leaf_good"}).ok);
    // One entry per check, each listing that call's serials in chain order. The count is asserted
    // first because the next line indexes the list.
    ASSERT_EQ(script->asked().size(), 2u);
    EXPECT_EQ(script->asked()[0],
              (std::vector<std::string>{pki.serial("leaf_good"), pki.serial("inter")}));
    kv::crypto::set_revocation_backend(previous);
}

} // namespace
