// The OpenSSL back end of the encryption services and the failing test back
// end over it.
#include "platform/crypto/crypto_services.h"

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <mutex>

namespace kv::crypto {

namespace {

// Owns a context that open_digest has already initialised, and frees it on destruction.
class EvpDigest : public Digest {
public:
    explicit EvpDigest(EVP_MD_CTX* ctx) : ctx_(ctx) {}
    ~EvpDigest() override { EVP_MD_CTX_free(ctx_); }
    bool update(const uint8_t* data, size_t length) override {
        return length == 0 || (data && EVP_DigestUpdate(ctx_, data, length) == 1);
    }
    bool finish(uint8_t* out, size_t* length) override {
        unsigned int n = 0;
        // The length is output only and not read as a capacity, so out must have room for the full
        // digest: 16 bytes for MD5, 20 for SHA-1. Finishing ends the digest, and more data needs a
        // new object.
        if (!out || !length || EVP_DigestFinal_ex(ctx_, out, &n) != 1) {
            return false;
        }
        *length = n;
        return true;
    }

private:
    EVP_MD_CTX* ctx_;
};

class EvpCipher : public Cipher {
public:
    explicit EvpCipher(EVP_CIPHER_CTX* ctx) : ctx_(ctx) {}
    ~EvpCipher() override { EVP_CIPHER_CTX_free(ctx_); }
    bool update(const uint8_t* in, size_t length, uint8_t* out, size_t* produced) override {
        // OpenSSL counts in int, so the limit keeps the input below INT32_MAX with 32 bytes to
        // spare, as a block cipher can emit held-back bytes on top of the new ones.
        if (!produced || (length && (!in || !out)) || length > size_t(INT32_MAX - 32)) {
            return false;
        }
        *produced = 0;
        if (length == 0) {
            return true;
        }
        // With AES-CBC the output can lag behind the input: 5 bytes produce none, and 11 more
        // complete a block and produce 16. Callers must go by produced, not by length.
        int n = 0;
        if (EVP_EncryptUpdate(ctx_, out, &n, in, int(length)) != 1) {
            return false;
        }
        *produced = size_t(n);
        return true;
    }
    bool finish(uint8_t* out, size_t* produced) override {
        int n = 0;
        // AES-CBC writes a last padded block here, even after input of whole blocks: 20 bytes give
        // 16 from update and 16 from finish. RC4 has nothing left to write, yet out must still not
        // be null.
        if (!out || !produced || EVP_EncryptFinal_ex(ctx_, out, &n) != 1) {
            return false;
        }
        *produced = size_t(n);
        return true;
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

// The legacy provider lives in a context of its own for the whole process.
EVP_CIPHER* legacy_rc4() {
    // Set up once, and a failed load is remembered as null. The library context is not freed after
    // a successful load because the fetched cipher depends on its provider.
    static EVP_CIPHER* const rc4 = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (!ctx || !OSSL_PROVIDER_load(ctx, "legacy")) {
            return static_cast<EVP_CIPHER*>(nullptr);
        }
        return EVP_CIPHER_fetch(ctx, "RC4", nullptr);
    }();
    return rc4;
}

class OpenSslBackend : public CryptoBackend {
public:
    std::unique_ptr<Digest> open_digest(DigestKind kind) override {
        EVP_MD* md = EVP_MD_fetch(nullptr, kind == DigestKind::Md5 ? "MD5" : "SHA1", nullptr);
        EVP_MD_CTX* ctx = md ? EVP_MD_CTX_new() : nullptr;
        bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
        // The context keeps its own reference to the digest, so the fetched one can go before the
        // result is checked.
        EVP_MD_free(md);
        if (!ok) {
            EVP_MD_CTX_free(ctx);
            return nullptr;
        }
        return std::make_unique<EvpDigest>(ctx);
    }

    std::unique_ptr<Cipher> open_cipher(CipherKind kind, const uint8_t* key, size_t key_length,
                                        const uint8_t* iv) override {
        if (!key) {
            return nullptr;
        }
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        if (!ctx) {
            return nullptr;
        }
        bool ok = false;
        // RC4 takes a variable key, so the order matters: choose the cipher, set the key length,
        // then give the key. Setting the key first would use the cipher's default length instead
        // of, say, 5 bytes. The iv is ignored.
        if (kind == CipherKind::Rc4) {
            // Shared by the whole process, so it is not freed here, unlike the AES cipher fetched
            // below.
            EVP_CIPHER* rc4 = legacy_rc4();
            ok = rc4 && key_length >= 1 && key_length <= 16 &&
                 EVP_EncryptInit_ex2(ctx, rc4, nullptr, nullptr, nullptr) == 1 &&
                 EVP_CIPHER_CTX_set_key_length(ctx, int(key_length)) == 1 &&
                 EVP_EncryptInit_ex2(ctx, nullptr, key, nullptr, nullptr) == 1;
        } else {
            EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
            // The iv comes without a length, so the caller must supply the 16 bytes of one AES
            // block.
            ok = aes && iv && key_length == 16 &&
                 EVP_EncryptInit_ex2(ctx, aes, key, iv, nullptr) == 1 &&
                 EVP_CIPHER_CTX_set_padding(ctx, 1) == 1;
            EVP_CIPHER_free(aes);
        }
        if (!ok) {
            EVP_CIPHER_CTX_free(ctx);
            return nullptr;
        }
        return std::make_unique<EvpCipher>(ctx);
    }

    bool random_bytes(uint8_t* out, size_t length) override {
        return length == 0 ||
               (out && length <= size_t(INT32_MAX) && RAND_bytes(out, int(length)) == 1);
    }

    bool envelope(const std::vector<std::span<const uint8_t>>& recipients,
                  std::span<const uint8_t> message, std::vector<uint8_t>& der) override {
        // Cleared first, so that a failure leaves an empty result and not an earlier message.
        der.clear();
        if (recipients.empty() || message.size() > size_t(INT32_MAX)) {
            return false;
        }
        STACK_OF(X509)* certs = sk_X509_new_null();
        bool ok = certs != nullptr;
        // One certificate that does not parse fails the whole envelope, so a recipient is not
        // silently left out.
        for (const auto& r : recipients) {
            const unsigned char* p = r.data();
            X509* x = ok && p ? d2i_X509(nullptr, &p, long(r.size())) : nullptr;
            // A successful push hands the certificate to the stack, which frees it at the end.
            // When the push fails it still belongs to this loop and is freed here.
            if (!x || !sk_X509_push(certs, x)) {
                X509_free(x);
                ok = false;
                break;
            }
        }
        BIO* in = ok ? BIO_new_mem_buf(message.data(), int(message.size())) : nullptr;
        EVP_CIPHER* aes = ok ? EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr) : nullptr;
        // PKCS7_encrypt makes a fresh content key and wraps it for the public key of each
        // certificate. PKCS7_BINARY keeps the message bytes from being converted as text.
        PKCS7* p7 = in && aes ? PKCS7_encrypt(certs, in, aes, PKCS7_BINARY) : nullptr;
        unsigned char* out = nullptr;
        int n = p7 ? i2d_PKCS7(p7, &out) : 0;
        if (n > 0) {
            der.assign(out, out + n);
        }
        OPENSSL_free(out);
        PKCS7_free(p7);
        EVP_CIPHER_free(aes);
        BIO_free(in);
        // Frees the stack together with the certificates it owns, on failure as well.
        sk_X509_pop_free(certs, X509_free);
        return n > 0;
    }
};

// Null selects the OpenSSL back end. The pointer does not own what it points at.
std::atomic<CryptoBackend*> installed{nullptr};

// The failing back end's digests and ciphers ask it before each call.
class FailingDigest : public Digest {
public:
    // Keeps a reference to the back end that made it, so that back end must outlive its open
    // digests; the same holds for ciphers.
    FailingDigest(FailingCryptoBackend& owner, std::unique_ptr<Digest> real)
        : owner_(owner), real_(std::move(real)) {}
    bool update(const uint8_t* data, size_t length) override {
        // The back end is asked first, so a call chosen to fail does not reach the real digest and
        // leaves its state unchanged.
        return !owner_.fails(FailingCryptoBackend::kDigestUpdate) && real_->update(data, length);
    }
    bool finish(uint8_t* out, size_t* length) override {
        return !owner_.fails(FailingCryptoBackend::kDigestFinish) && real_->finish(out, length);
    }

private:
    FailingCryptoBackend& owner_;
    std::unique_ptr<Digest> real_;
};

class FailingCipher : public Cipher {
public:
    FailingCipher(FailingCryptoBackend& owner, std::unique_ptr<Cipher> real)
        : owner_(owner), real_(std::move(real)) {}
    bool update(const uint8_t* in, size_t length, uint8_t* out, size_t* produced) override {
        return !owner_.fails(FailingCryptoBackend::kCipherUpdate) &&
               real_->update(in, length, out, produced);
    }
    bool finish(uint8_t* out, size_t* produced) override {
        return !owner_.fails(FailingCryptoBackend::kCipherFinish) && real_->finish(out, produced);
    }

private:
    FailingCryptoBackend& owner_;
    std::unique_ptr<Cipher> real_;
};

// Turns a one-bit flag into its bit position, the index into skip_: 8 is halved to 4, 2 and 1,
// giving 3.
int entry_index(unsigned entry) {
    int i = 0;
    while (entry > 1) {
        entry >>= 1;
        ++i;
    }
    return i;
}

} // namespace

CryptoBackend& openssl_backend() {
    static OpenSslBackend backend;
    return backend;
}

CryptoBackend& crypto_backend() {
    CryptoBackend* b = installed.load();
    return b ? *b : openssl_backend();
}

// Installs the new back end and remembers the old one in a single atomic step. Scopes nest, so
// they must end in reverse order, and the back end must live at least as long as its scope.
ScopedCryptoBackend::ScopedCryptoBackend(CryptoBackend& backend)
    : previous_(installed.exchange(&backend)) {}

ScopedCryptoBackend::~ScopedCryptoBackend() {
    installed.store(previous_);
}

FailingCryptoBackend::FailingCryptoBackend(unsigned entries, int skip) : entries_(entries) {
    // Each entry gets a counter of its own, so calls to one do not use up the skips of another.
    for (auto& s : skip_) {
        s.store(skip);
    }
}

bool FailingCryptoBackend::fails(Entry entry) {
    if (!(entries_ & entry)) {
        return false;
    }
    // fetch_sub returns the value before the decrement. With a skip of 2, the calls see 2 and 1
    // and pass, then 0 and negative values, which fail.
    return skip_[entry_index(entry)].fetch_sub(1) <= 0;
}

std::unique_ptr<Digest> FailingCryptoBackend::open_digest(DigestKind kind) {
    if (fails(kDigestOpen)) {
        return nullptr;
    }
    // Goes straight to the OpenSSL back end. crypto_backend() may return this very object while it
    // is installed, and the call would then recurse.
    std::unique_ptr<Digest> real = openssl_backend().open_digest(kind);
    return real ? std::make_unique<FailingDigest>(*this, std::move(real)) : nullptr;
}

std::unique_ptr<Cipher> FailingCryptoBackend::open_cipher(CipherKind kind, const uint8_t* key,
                                                          size_t key_length, const uint8_t* iv) {
    if (fails(kCipherOpen)) {
        return nullptr;
    }
    std::unique_ptr<Cipher> real = openssl_backend().open_cipher(kind, key, key_length, iv);
    return real ? std::make_unique<FailingCipher>(*this, std::move(real)) : nullptr;
}

bool FailingCryptoBackend::random_bytes(uint8_t* out, size_t length) {
    return !fails(kRandom) && openssl_backend().random_bytes(out, length);
}

bool FailingCryptoBackend::envelope(const std::vector<std::span<const uint8_t>>& recipients,
                                    std::span<const uint8_t> message, std::vector<uint8_t>& der) {
    if (fails(kEnvelope)) {
        // Leaves der empty, as the real back end does when it fails.
        der.clear();
        return false;
    }
    return openssl_backend().envelope(recipients, message, der);
}

} // namespace kv::crypto
