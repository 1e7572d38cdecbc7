// The digests, ciphers, random bytes and enveloped data that PDF encryption
// needs, behind one interface with two back ends: OpenSSL 3 (the real one)
// and a test back end that makes chosen entries fail.
//
// RC4 comes from OpenSSL's legacy provider, loaded into a library context of
// this layer's own: the process's default context never offers it, so no
// other code can reach the weak cipher by accident.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kv::crypto {

enum class DigestKind { Md5, Sha1 };
// RC4 takes the key length given (1 to 16 bytes); AES-128 in CBC mode takes a
// 16-byte key and a 16-byte initialisation vector and pads the last block as
// PKCS#7 does.
enum class CipherKind { Rc4, Aes128Cbc };

class Digest {
public:
    virtual ~Digest() = default;
    virtual bool update(const uint8_t* data, size_t length) = 0;
    // Writes the digest (16 bytes for MD5, 20 for SHA-1) and its length.
    virtual bool finish(uint8_t* out, size_t* length) = 0;
};

class Cipher {
public:
    virtual ~Cipher() = default;
    // `out` must hold length + 15 bytes; *produced gets the count written.
    virtual bool update(const uint8_t* in, size_t length, uint8_t* out, size_t* produced) = 0;
    // The last block (AES, up to 16 bytes) or nothing (RC4).
    virtual bool finish(uint8_t* out, size_t* produced) = 0;
};

class CryptoBackend {
public:
    virtual ~CryptoBackend() = default;
    // Null on failure.
    virtual std::unique_ptr<Digest> open_digest(DigestKind kind) = 0;
    virtual std::unique_ptr<Cipher> open_cipher(CipherKind kind, const uint8_t* key,
                                                size_t key_length, const uint8_t* iv) = 0;
    // Bytes from the library's cryptographic generator.
    virtual bool random_bytes(uint8_t* out, size_t length) = 0;
    // A PKCS#7 enveloped-data object (DER) holding `message` for every
    // recipient certificate (DER) at once, its content under AES-128-CBC.
    virtual bool envelope(const std::vector<std::span<const uint8_t>>& recipients,
                          std::span<const uint8_t> message, std::vector<uint8_t>& der) = 0;
};

// The back end in use: OpenSSL unless a test has installed another.
CryptoBackend& crypto_backend();
CryptoBackend& openssl_backend();

// Installs a back end while the object lives.
class ScopedCryptoBackend {
public:
    explicit ScopedCryptoBackend(CryptoBackend& backend);
    ~ScopedCryptoBackend();
    ScopedCryptoBackend(const ScopedCryptoBackend&) = delete;
    ScopedCryptoBackend& operator=(const ScopedCryptoBackend&) = delete;

private:
    CryptoBackend* previous_;
};

// The test back end: OpenSSL's work, except that each chosen entry fails
// once `skip` calls of it have gone through.
class FailingCryptoBackend : public CryptoBackend {
public:
    enum Entry : unsigned {
        kDigestOpen = 1u << 0,
        kDigestUpdate = 1u << 1,
        kDigestFinish = 1u << 2,
        kCipherOpen = 1u << 3,
        kCipherUpdate = 1u << 4,
        kCipherFinish = 1u << 5,
        kRandom = 1u << 6,
        kEnvelope = 1u << 7,
    };
    explicit FailingCryptoBackend(unsigned entries, int skip = 0);

    std::unique_ptr<Digest> open_digest(DigestKind kind) override;
    std::unique_ptr<Cipher> open_cipher(CipherKind kind, const uint8_t* key, size_t key_length,
                                        const uint8_t* iv) override;
    bool random_bytes(uint8_t* out, size_t length) override;
    bool envelope(const std::vector<std::span<const uint8_t>>& recipients,
                  std::span<const uint8_t> message, std::vector<uint8_t>& der) override;

    // True when the entry must fail now (counts the call).
    bool fails(Entry entry);

private:
    unsigned entries_;
    std::atomic<int> skip_[8];
};

} // namespace kv::crypto
