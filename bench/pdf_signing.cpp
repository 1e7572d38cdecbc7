// Signing a PDF's covered bytes through the signing sessions beside OpenSSL
// in the same process: 64 MiB fed in 64 KiB pieces, SHA-1 and a PKCS#7
// signed data over the digest (RSA-2048, signer and chain, no signed
// attributes) on both sides. Prints the ratio ours / OpenSSL (goal <= 1.10).
//
// The signer check beside OpenSSL's chain verification, per call: the signer
// check of PkiCertInfo over stores of 150 certificates each, against loading
// the same folders into an X509_STORE and X509_verify_cert with revocation
// lists (goal <= 1.5).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/paired_timing.h"
#include "imaging/pdf/signing/pki_cert_info.h"
#include "imaging/pdf/signing/pki_certificate.h"
#include "imaging/pdf/signing/sec_fmt_pkcs7.h"
#include "tests/support/files.h"
#include "tests/support/test_pki.h"

namespace {

// The signing loops pass kPiece bytes at every step with no shorter last piece, so kTotal must
// stay a multiple of kPiece: 67108864 / 65536 = 1024 full pieces.
constexpr size_t kTotal = 64u << 20;
constexpr size_t kPiece = 64u << 10;

// Fills the buffer from a linear congruential generator with a fixed seed, so every run signs the
// same bytes. Bits 16 to 23 are taken because the low bits of such a generator repeat quickly: the
// first state is 1103527590, shifted right by 16 it is 16838, and the first byte is 198.
std::vector<uint8_t> document() {
    std::vector<uint8_t> d(kTotal);
    uint32_t s = 1;
    for (uint8_t& b : d) {
        b = uint8_t((s = s * 1103515245u + 12345) >> 16);
    }
    return d;
}

// The caller owns the returned certificate and frees it with X509_free.
X509* read_cert(const std::string& path) {
    BIO* bio = BIO_new_file(path.c_str(), "rb");
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return x;
}

void BM_SignSixtyFourMiB(benchmark::State& state) {
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    kv::test::PkiStores stores(pki);
    stores.add_trust();
    stores.add_with_key("leaf_good");
    const std::vector<uint8_t> data = document();

    pki::Certificate c(pki.der("leaf_good").data(), uint32_t(pki.der("leaf_good").size()));
    // These strings must outlive `names`, which holds only their character pointers, and
    // `selection` in turn points at `names`.
    const std::string issuer = c.getIssuer(), serial = c.getSerial();
    SecFmtCertNames names{issuer.c_str(), serial.c_str()};
    SecFmtCertSelection selection{2, 1, &names};
    std::vector<uint8_t> out(10240);
    auto ours = [&] {
        // The size query sits inside the timed body, so its cost counts towards our side.
        if (SecFmtGetPKCS7SignedDataSize(&selection, 33, 1, nullptr, nullptr) <= 0) {
            return false;
        }
        int session = SecFmtStartPKCS7SignedData(&selection, 33, 1);
        // Only a negative value means failure; 0 passes as a session number.
        if (session < 0) {
            return false;
        }
        for (size_t at = 0; at < data.size(); at += kPiece) {
            SecFmtData d{data.data() + at, int32_t(kPiece)};
            if (SecFmtProceedPKCS7SignedData(session, &d) != 0) {
                return false;
            }
        }
        return SecFmtEndPKCS7SignedData(session, out.data()) == 0;
    };

    // Certificates and key are parsed once, outside the lambda, so the peer's time holds only
    // hashing, signing and encoding.
    X509* signer = read_cert(pki.pem("leaf_good"));
    X509* inter = read_cert(pki.pem("inter"));
    X509* root = read_cert(pki.pem("root"));
    BIO* key_bio = BIO_new_file(pki.key("leaf_good").c_str(), "rb");
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    auto peer = [&] {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
        for (size_t at = 0; at < data.size(); at += kPiece) {
            EVP_DigestUpdate(ctx, data.data() + at, kPiece);
        }
        unsigned char digest[20];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx, digest, &n);
        EVP_MD_CTX_free(ctx);
        const int flags = PKCS7_BINARY | PKCS7_NOATTR;
        // PKCS7_PARTIAL leaves the structure open, so that the signer and the two chain
        // certificates can be added before PKCS7_final signs. The content handed over is the
        // 20-byte digest, not the document, and PKCS7_NOATTR makes the signature cover that
        // content without signed attributes.
        PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags | PKCS7_PARTIAL);
        bool ok = p7 && PKCS7_sign_add_signer(p7, signer, key, EVP_sha1(), flags) &&
                  PKCS7_add_certificate(p7, inter) && PKCS7_add_certificate(p7, root);
        BIO* in = BIO_new_mem_buf(digest, int(n));
        ok = ok && PKCS7_final(p7, in, flags) == 1;
        unsigned char* der = nullptr;
        // With `der` null, i2d_PKCS7 allocates the output itself. After an earlier failure it is
        // not called, `der` stays null, and OPENSSL_free accepts that.
        ok = ok && i2d_PKCS7(p7, &der) > 0;
        OPENSSL_free(der);
        BIO_free(in);
        PKCS7_free(p7);
        return ok;
    };
    kv::bench::run_paired(state, "sign 64 MiB in 64 KiB pieces (goal <= 1.10)", "OpenSSL", ours,
                          peer);
    // Both lambdas capture by reference, so the key and certificates may go only after run_paired
    // has returned.
    EVP_PKEY_free(key);
    X509_free(signer);
    X509_free(inter);
    X509_free(root);
}

// Lists full paths, leaving out private keys and names of four characters or fewer; a folder that
// cannot be opened gives an empty list. Sorting is needed for a stable order, since readdir
// promises none.
std::vector<std::string> files_of(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n.size() > 4 && n.substr(n.size() - 4) != ".key") {
                out.push_back(folder + "/" + n);
            }
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A certificate or list file as the stores hold them: DER or PEM.
X509* load_any_cert(const std::string& path) {
    std::vector<uint8_t> b = kv::test::read_bytes(path);
    // d2i_X509 advances the pointer it is given, hence a copy; the PEM attempt then starts again
    // from the beginning of `b`.
    const unsigned char* p = b.data();
    X509* x = d2i_X509(nullptr, &p, long(b.size()));
    if (!x) {
        BIO* bio = BIO_new_mem_buf(b.data(), int(b.size()));
        x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    return x;
}

void BM_SignerCheckOver150CertificateStores(benchmark::State& state) {
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    kv::test::PkiStores stores(pki);
    stores.add_trust();
    stores.add_crl("inter");
    stores.add_crl("root");
    stores.add_with_key("leaf_good");
    stores.add_fillers("CA", 149);
    stores.add_fillers("ROOT", 149);
    stores.add_fillers("MY", 149);
    const std::vector<uint8_t> der = pki.der("leaf_good");

    auto ours = [&] {
        // Starts as a failure value, so 0 at the end must have been written by the calls below.
        int32_t result = -1;
        PkiCertInfo* info = PkiCertInfo::create(der.data(), der.size(), &result);
        bool ok = info && info->verify_for_sign(1, false) && result == 0;
        if (info) {
            info->release();
        }
        return ok;
    };
    const std::string ca = stores.folder() + "/CA", root = stores.folder() + "/ROOT";
    auto peer = [&] {
        // The store is rebuilt from the files on every call, so the peer's time includes listing,
        // reading and parsing both folders.
        X509_STORE* store = X509_STORE_new();
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        for (const std::string& f : files_of(root)) {
            if (X509* x = load_any_cert(f)) {
                X509_STORE_add_cert(store, x);
                // X509_STORE_add_cert takes its own reference, so ours is dropped here.
                X509_free(x);
            }
        }
        for (const std::string& f : files_of(ca)) {
            // Revocation lists lie among the CA certificates and are told apart by suffix. They go
            // into the store, while CA certificates go to `untrusted`, where they can help build a
            // chain but cannot anchor it.
            if (f.size() > 4 && f.substr(f.size() - 4) == ".crl") {
                std::vector<uint8_t> b = kv::test::read_bytes(f);
                const unsigned char* p = b.data();
                if (X509_CRL* crl = d2i_X509_CRL(nullptr, &p, long(b.size()))) {
                    X509_STORE_add_crl(store, crl);
                    X509_CRL_free(crl);
                }
            } else if (X509* x = load_any_cert(f)) {
                // The stack takes over this reference without adding one, so there is no X509_free
                // here; sk_X509_pop_free releases it later.
                sk_X509_push(untrusted, x);
            }
        }
        const unsigned char* p = der.data();
        X509* leaf = d2i_X509(nullptr, &p, long(der.size()));
        // CRL_CHECK alone covers just the leaf, and CRL_CHECK_ALL extends it to the whole chain
        // but has no effect by itself. A chain certificate without a usable list fails
        // verification.
        X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, leaf, untrusted);
        bool ok = X509_verify_cert(ctx) == 1;
        // The context only borrows the store, leaf and stack, so it is freed before them.
        X509_STORE_CTX_free(ctx);
        X509_free(leaf);
        sk_X509_pop_free(untrusted, X509_free);
        X509_STORE_free(store);
        return ok;
    };
    kv::bench::run_paired(state, "signer check, 150-certificate stores (goal <= 1.5)",
                          "OpenSSL X509_verify_cert", ours, peer);
}

BENCHMARK(BM_SignSixtyFourMiB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SignerCheckOver150CertificateStores)->Unit(benchmark::kMillisecond)->Iterations(41);

} // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
