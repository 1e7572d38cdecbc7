// A crypto back end for tests that write the same document twice and compare
// the bytes: OpenSSL's digests and ciphers, random bytes from a fixed
// sequence that restart() begins again, and each envelope made once by
// OpenSSL (which draws a fresh content key and padding every time) and then
// handed out again for the same recipients and message.
//
// Header only, so that the test-support library does not link the crypto
// layer: a test that installs it links that layer already.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/crypto/crypto_services.h"

namespace kv::test {

class RepeatableCryptoBackend : public kv::crypto::CryptoBackend {
public:
    explicit RepeatableCryptoBackend(uint64_t seed = 1) : seed_(seed), state_(seed) {}

    // The random bytes begin again from the seed; the envelopes are kept.
    void restart() { state_ = seed_; }

    std::unique_ptr<kv::crypto::Digest> open_digest(kv::crypto::DigestKind kind) override {
        return kv::crypto::openssl_backend().open_digest(kind);
    }
    std::unique_ptr<kv::crypto::Cipher> open_cipher(kv::crypto::CipherKind kind, const uint8_t* key,
                                                    size_t key_length, const uint8_t* iv) override {
        return kv::crypto::openssl_backend().open_cipher(kind, key, key_length, iv);
    }
    // SplitMix64: every byte of the state's output in turn.
    bool random_bytes(uint8_t* out, size_t length) override {
        for (size_t i = 0; i < length; i += 8) {
            uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            z ^= z >> 31;
            for (size_t j = 0; j < 8 && i + j < length; ++j) {
                out[i + j] = uint8_t(z >> (8 * j));
            }
        }
        return true;
    }
    bool envelope(const std::vector<std::span<const uint8_t>>& recipients,
                  std::span<const uint8_t> message, std::vector<uint8_t>& der) override {
        std::vector<uint8_t> key;
        for (std::span<const uint8_t> r : recipients) {
            const uint64_t n = r.size();
            for (int i = 0; i < 8; ++i) {
                key.push_back(uint8_t(n >> (8 * i)));
            }
            key.insert(key.end(), r.begin(), r.end());
        }
        key.insert(key.end(), message.begin(), message.end());
        auto known = envelopes_.find(key);
        if (known != envelopes_.end()) {
            der = known->second;
            return true;
        }
        if (!kv::crypto::openssl_backend().envelope(recipients, message, der)) {
            return false;
        }
        envelopes_.emplace(std::move(key), der);
        return true;
    }

private:
    uint64_t seed_;
    uint64_t state_;
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> envelopes_;
};

} // namespace kv::test
