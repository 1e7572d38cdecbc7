// For fuzz targets of certificate readers: an issuer and a certificate it
// signed, made in process once (P-256, no files), for the judges that need a
// real pair beside the fuzzed bytes.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace kv::fuzz {

struct FuzzPki {
    EVP_PKEY* issuer_key = nullptr;
    X509* issuer = nullptr;
    X509* cert = nullptr;
};

inline X509* fuzz_certificate(const char* cn, EVP_PKEY* key, EVP_PKEY* signer, X509_NAME* issuer,
                              long serial) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_subject_name(x, name);
    X509_set_issuer_name(x, issuer ? issuer : name);
    X509_NAME_free(name);
    X509_set_pubkey(x, key);
    X509_sign(x, signer, EVP_sha256());
    return x;
}

inline const FuzzPki& fuzz_pki() {
    static const FuzzPki pki = [] {
        FuzzPki p;
        p.issuer_key = EVP_EC_gen("P-256");
        EVP_PKEY* leaf_key = EVP_EC_gen("P-256");
        p.issuer = fuzz_certificate("Fuzz Issuer", p.issuer_key, p.issuer_key, nullptr, 1);
        p.cert = fuzz_certificate("Fuzz Leaf", leaf_key, p.issuer_key,
                                  X509_get_subject_name(p.issuer), 2);
        EVP_PKEY_free(leaf_key);
        return p;
    }();
    return pki;
}

} // namespace kv::fuzz
