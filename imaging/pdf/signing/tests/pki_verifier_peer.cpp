// The certificate verifier in its three strengths, against stores, lists and
// a loopback OCSP responder and CRL server made at test time; openssl verify
// as the independent judge; the fallback to revocation provider libraries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_certificate_verifier.h"
#include "platform/crypto/revocation.h"
#include "platform/registry/win32_registry.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

using kv::test::PkiStores;
using kv::test::TestPki;
using namespace kv::win32;

namespace {

// Verifies chains in three strengths: trust alone, trust plus local revocation lists, and trust
// plus a revocation backend. A chain is passed leaf first, usually without the root, which is
// found in the stores. Each check returns a code, and the revocation checks also set the position
// of the certificate concerned. When the backend reports that it has no provider, the verifier
// turns to the libraries named in the registry, which the fixture redirects to a temporary folder.
// Backends are shared by the process, so the earlier one is put back after use.
std::vector<pki::Certificate> chain_of(const TestPki& pki, const std::vector<std::string>& names) {
    std::vector<pki::Certificate> chain;
    for (const std::string& n : names) {
        std::vector<uint8_t> der = pki.der(n);
        const uint32_t size = uint32_t(der.size());
        chain.emplace_back(der.data(), size);
    }
    return chain;
}

// One chain with the results expected from two strengths. In both, 0 is accepted, 1 is no trusted
// root, 3 is outside the validity period and 5 is a bad signature; the local check adds 2 for a
// missing list and 4 for revoked.
struct LocalCase {
    const char* label;
    std::vector<std::string> chain;
    std::vector<std::string> lists; // revocation lists in "CA"
    int verified;                   // certificateVerifier
    int local;                      // certificateVerifierWithLocal
    // Position in the chain of the certificate that decided the result. When all is well it is the
    // last one looked at: 1 for leaf and intermediate, 0 for the root alone.
    int index;
};

TEST(PkiVerifier, ChainTrustAndLocalRevocation) {
    const TestPki& pki = TestPki::shared();
    const std::vector<std::string> both = {"inter", "root"};
    // Each certificate is looked up in the list of its issuer. Without inter's list the leaf is
    // undecided, giving 2 at index 0; without root's list the leaf passes and the intermediate is
    // undecided, giving 2 at index 1.
    const LocalCase cases[] = {
        {"good", {"leaf_good", "inter"}, both, 0, 0, 1},
        {"no root", {"leaf_orphan"}, both, 1, 1, 0},
        {"no list for the intermediate", {"leaf_good", "inter"}, {"root"}, 0, 2, 0},
        {"no list for the root", {"leaf_good", "inter"}, {"inter"}, 0, 2, 1},
        {"expired", {"leaf_expired", "inter"}, both, 3, 3, 0},
        {"not yet valid", {"leaf_notyet", "inter"}, both, 3, 3, 0},
        {"revoked", {"leaf_revoked", "inter"}, both, 0, 4, 0},
        {"bad signature", {"leaf_stranger", "inter"}, both, 5, 5, 0},
        {"revoked intermediate", {"leaf_inter2", "inter2"}, {"inter2", "root"}, 0, 4, 1},
        // A list under the intermediate's name that a stranger signed names
        // leaf_good: it must not count.
        {"forged list beside the real one",
         {"leaf_good", "inter"},
         {"forged", "inter", "root"},
         0,
         0,
         1},
        {"forged list alone", {"leaf_good", "inter"}, {"forged", "root"}, 0, 2, 0},
        {"root itself", {"root"}, both, 0, 0, 0},
    };
    for (const LocalCase& c : cases) {
        PkiStores stores(pki);
        stores.add_trust();
        for (const std::string& l : c.lists) {
            stores.add_crl(l);
        }
        std::vector<pki::Certificate> chain = chain_of(pki, c.chain);
        pki::CertificateVerifier v;
        EXPECT_EQ(v.certificateVerifier(chain), c.verified) << c.label;
        int index = -1;
        EXPECT_EQ(v.certificateVerifierWithLocal(chain, index), c.local) << c.label;
        // With result 1 no chain to a root exists, so the index is not compared.
        if (c.local != 1) {
            EXPECT_EQ(index, c.index) << c.label;
        }
    }
}

TEST(PkiVerifier, OpensslVerifyAgrees) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    stores.add_trust();
    stores.add_crl("inter");
    stores.add_crl("root");
    for (const char* leaf : {"leaf_good", "leaf_expired", "leaf_revoked"}) {
        // -crl_check_all makes openssl demand a list for each level of the chain, as the local
        // check does, so both lists are passed in.
        kv::test::ToolResult r =
            kv::test::run_tool({"openssl", "verify", "-crl_check_all", "-CAfile", pki.pem("root"),
                                "-untrusted", pki.pem("inter"), "-CRLfile", pki.crl_pem("inter"),
                                "-CRLfile", pki.crl_pem("root"), pki.pem(leaf)});
        ASSERT_TRUE(r.started);
        int index = 0;
        int ours = pki::CertificateVerifier().certificateVerifierWithLocal(
            chain_of(pki, {leaf, "inter"}), index);
        // Only acceptance is compared, because the exit code of openssl does not say which of our
        // reasons applies.
        EXPECT_EQ(r.exit_code == 0, ours == 0) << leaf << ": " << r.out << r.err;
    }
}

TEST(PkiVerifier, NetworkRevocation) {
    kv::test::RevocationServers servers;
    const TestPki& pki = servers.pki();
    PkiStores stores(pki);
    stores.add_trust();
    servers.set_ocsp_status("ocsp_revoked", "revoked");
    servers.set_ocsp_status("ocsp_unknown", "unknown");
    kv::crypto::NetworkOptions quick;
    quick.timeout_seconds = 2; // the responder that is down is given up sooner
    auto previous = kv::crypto::set_revocation_backend(kv::crypto::make_network_revocation(quick));
    struct Case {
        const char* leaf;
        int result;
    };
    // A server that cannot be reached gives 6 and one that answers "unknown" gives 8. A
    // certificate that names no revocation source gives 2, the code the local check uses for a
    // missing list.
    const Case cases[] = {
        {"ocsp_good", 0}, {"ocsp_revoked", 4}, {"ocsp_down", 6},         {"ocsp_unknown", 8},
        {"leaf_good", 0}, {"leaf_revoked", 4}, {"leaf_norevocation", 2},
    };
    for (const Case& c : cases) {
        int index = -1;
        EXPECT_EQ(pki::CertificateVerifier().certificateVerifierWithNetwork(
                      chain_of(pki, {c.leaf, "inter"}), index),
                  c.result)
            << c.leaf;
        // The leaf is the one reported in each row, even when accepted; the local check would give
        // 1 for a good chain of this length.
        EXPECT_EQ(index, 0) << c.leaf;
    }
    kv::crypto::set_revocation_backend(previous);
}

// The revocation provider libraries named in the machine's key store.
class ProviderFallback : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the registry at a temporary folder before anything is written, so the settings of
        // the machine are neither read nor changed.
        env_.set("KV_REGISTRY_DIR", registry_.path());
        env_.set("KV_TEST_REVOCATION_LOG", registry_.file("calls.log"));
        script_ = std::make_shared<kv::crypto::ScriptedRevocation>();
        // This answer is what sends the verifier on to the provider libraries. With any definite
        // answer the fallback would not be reached.
        script_->answer_otherwise(CRYPT_E_NO_REVOCATION_DLL);
        previous_ = kv::crypto::set_revocation_backend(script_);
    }
    void TearDown() override { kv::crypto::set_revocation_backend(previous_); }

    // Writes the paths in REG_MULTI_SZ form: each string ends in a zero byte and one more ends the
    // list, so two paths a and b become a, 0, b, 0, 0. The stored size counts these zeros.
    void name_libraries(const std::vector<std::string>& paths) {
        std::string multi;
        for (const std::string& p : paths) {
            multi += p;
            // Has to be push_back: appending the literal "\0" would add nothing, as it reads as an
            // empty string.
            multi.push_back('\0');
        }
        multi.push_back('\0');
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Microsoft\\Cryptography\\OID\\EncodingType "
                                  "1\\CertDllVerifyRevocation\\DEFAULT",
                                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "Dll", 0, REG_MULTI_SZ,
                                 reinterpret_cast<const BYTE*>(multi.data()), DWORD(multi.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // A copy of the test plugin with the given mode bits.
    std::string plugin(mode_t mode) {
        // The mode appears in decimal, so 0775 gives plugin-509.so and 0757 gives plugin-495.so,
        // and the copies do not overwrite each other.
        const std::string path = registry_.file("plugin-" + std::to_string(mode) + ".so");
        std::filesystem::copy_file(KV_TEST_REVOCATION_PLUGIN, path,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod(path.c_str(), mode);
        return path;
    }

    int verify(int& index) {
        const TestPki& pki = TestPki::shared();
        return pki::CertificateVerifier().certificateVerifierWithNetwork(
            chain_of(pki, {"leaf_good", "inter"}), index);
    }

    // Declared before env_, so it is destroyed after it: the variables are restored while the
    // folder they point to still exists.
    kv::test::TempDir registry_{"kvreg"};
    kv::test::ScopedEnv env_;
    std::shared_ptr<kv::crypto::ScriptedRevocation> script_;
    std::shared_ptr<kv::crypto::RevocationBackend> previous_;
};

TEST_F(ProviderFallback, LibrariesOnlyFromSafePlaces) {
    int index = 0;
    EXPECT_EQ(verify(index), 7) << "no setting";
    // A library that does get loaded would now answer "revoked" and give 4, so a 7 below means
    // that none was used.
    env_.set("KV_TEST_REVOCATION_MODE", "revoked");
    // The library as built: root's or this user's, in the build tree's folders.
    const std::string safe = KV_TEST_REVOCATION_PLUGIN;
    std::filesystem::create_directories(registry_.file("rel"));
    std::filesystem::copy_file(safe, registry_.file("rel/plugin.so"));
    // The copy in this folder has mode 0755 and would pass by its own bits, which leaves the
    // folder as the only ground for refusal.
    kv::test::OpenTempDir open("kvplugins");
    std::filesystem::copy_file(safe, open.file("plugin.so"));
    ::chmod(open.file("plugin.so").c_str(), 0755);
    const struct {
        const char* what;
        std::string path;
    } refused[] = {
        {"relative", "rel/plugin.so"},
        {"group-writable", plugin(0775)},
        {"world-writable", plugin(0757)},
        {"in a folder anyone may write to", open.file("plugin.so")},
        {"missing", registry_.file("missing.so")},
    };
    for (const auto& r : refused) {
        name_libraries({r.path});
        EXPECT_EQ(verify(index), 7) << r.what;
    }
    // The log shows that no refused library was even called. It must be read before the next step,
    // where a library does run.
    EXPECT_TRUE(kv::test::read_text(registry_.file("calls.log")).empty());
    // An entry that cannot be loaded does not end the search.
    name_libraries({registry_.file("missing.so"), safe});
    EXPECT_EQ(verify(index), 4) << "the next library in the list answers";
    EXPECT_EQ(index, 0);
}

TEST_F(ProviderFallback, NoCheckFromAnIndexAsksAgainFromThere) {
    // In this mode the library leaves the chain unchecked from index 1 on, so the verifier has to
    // ask a second time for the rest.
    env_.set("KV_TEST_REVOCATION_MODE", "nocheck1");
    name_libraries({KV_TEST_REVOCATION_PLUGIN});
    int index = -1;
    EXPECT_EQ(verify(index), 0);
    // The second call sees only the remaining certificate and calls it 0; adding the start of 1
    // gives its place in the whole chain.
    EXPECT_EQ(index, 1) << "the second call's index counts from where it started";
    // The log has one line per call: two certificates in the first, the one left over in the
    // second.
    EXPECT_EQ(kv::test::read_text(registry_.file("calls.log")), "2\n1\n");
}

} // namespace
