// The certificates of the signing tests, made at test time by
// python3-cryptography (make_pki.py) and openssl, and the stores, servers and
// checks the tests build from them.
//
// The shared PKI is made once per build folder and reused by every test
// process (a lock keeps parallel tests from making it twice). It names
// revocation addresses nobody serves; RevocationServers makes a small PKI of
// its own around a live loopback OCSP responder and CRL server.
//
// Names of the shared PKI (each <name>.pem, .der, .key):
//   root, inter (PrintableString names), inter2 (revoked by root.crl),
//   inter_nobc (v3 without basic constraints), inter_v1 (v1, by openssl),
//   leaf_good (RSA-2048), leaf_rsa2048, leaf_rsa3072, leaf_p256,
//   leaf_revoked, leaf_expired, leaf_notyet, leaf_keyenc (keyEncipherment
//   only), leaf_kuempty (key usage DER:03:01:00, openssl), leaf_noku,
//   leaf_stranger (signed by a stranger under inter's name), leaf_inter2,
//   leaf_nobc, leaf_v1, leaf_orphan (issuer in no store), leaf_nokey,
//   leaf_locked (key under a passphrase), leaf_mismatch (another key),
//   leaf_s1234 and leaf_s80 (openssl -set_serial 0x1234 and 0x80),
//   bc10_ca, bc10_ee, bc10_empty (2.5.29.10 subject types 0x80, 0x40, none),
//   ca_comma, ca_quote, ca_japan, ca_multi, ca_numeric (a NumericString
//   "AB" and an organization of two tabs), ca_long (an issuer text over 255
//   bytes) and leaf_<ca> under each;
// lists inter.crl (leaf_revoked), root.crl (inter2), inter2.crl (empty),
// forged.crl (inter's name, stranger's key, lists leaf_good).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/background_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

class TestPki {
public:
    // The shared PKI; throws std::runtime_error when it cannot be made.
    static const TestPki& shared();
    explicit TestPki(std::string folder);

    const std::string& folder() const { return folder_; }
    std::string pem(const std::string& name) const { return folder_ + "/" + name + ".pem"; }
    std::string der_path(const std::string& name) const { return folder_ + "/" + name + ".der"; }
    std::string key(const std::string& name) const { return folder_ + "/" + name + ".key"; }
    std::string crl(const std::string& name) const { return folder_ + "/" + name + ".crl"; }
    std::string crl_pem(const std::string& name) const { return folder_ + "/" + name + ".crl.pem"; }
    std::vector<uint8_t> der(const std::string& name) const;
    // The serial number as the certificate layer prints it: upper-case hex
    // of its DER content, sign byte included ("0080" for 0x80).
    std::string serial(const std::string& name) const;

private:
    std::string folder_;
    std::map<std::string, std::string> serials_;
};

// Stores for one test: a private folder with MY, CA and ROOT that KV_PKI_DIR
// names while the object lives.
class PkiStores {
public:
    explicit PkiStores(const TestPki& pki);
    // The certificate as DER (or PEM), and in "MY" with its key file (mode 0600).
    void add(const std::string& store, const std::string& name, bool pem = false);
    void add_with_key(const std::string& name);
    // A list into "CA" as <file>.crl.
    void add_crl(const std::string& name, const std::string& file = "");
    void remove(const std::string& store, const std::string& file);
    const std::string& folder() const { return dir_.path(); }
    // The usual trust: root in ROOT, inter in CA.
    void add_trust();
    // `count` unrelated self-signed certificates into the store.
    void add_fillers(const std::string& store, int count);

private:
    const TestPki& pki_;
    TempDir dir_;
    ScopedEnv env_;
};

// A loopback OCSP responder (ocsp_responder.py) and CRL server (python3 -m
// http.server --bind 127.0.0.1) with a small PKI that names them: root,
// inter, leaf_good, leaf_revoked, ocsp_good, ocsp_revoked, ocsp_unknown,
// ocsp_down (a responder address nobody listens on), leaf_norevocation;
// inter.crl and root.crl are served.
class RevocationServers {
public:
    RevocationServers();
    const TestPki& pki() const { return *pki_; }
    // "good", "revoked" or "unknown" for the certificate's next answers.
    void set_ocsp_status(const std::string& name, const std::string& status);
    std::string crl_base() const { return crl_base_; }

private:
    TempDir dir_;
    std::unique_ptr<BackgroundProcess> ocsp_;
    std::unique_ptr<BackgroundProcess> crl_;
    std::unique_ptr<TestPki> pki_;
    std::map<std::string, std::string> statuses_;
    std::string crl_base_;
};

// The fields of `openssl asn1parse` output lines ("offset:d=2 hl=2 l= 20 prim: ...").
std::vector<std::string> asn1parse_lines(const std::string& der_path);

} // namespace kv::test
