// Inside the CryptoAPI stand-in: provider contexts, shared by the provider,
// hash and message calls.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

#include "platform/crypto/win32_crypt.h"

namespace kv::crypto {

using namespace kv::win32;

inline constexpr uint32_t kProviderMagic = 0x50524F56; // "PROV"

struct ProviderObject {
    uint32_t magic = kProviderMagic;
    EVP_PKEY* key = nullptr; // null for a verify-only context
    ~ProviderObject();
};

// The object behind a provider handle; null (ERROR_INVALID_HANDLE) otherwise.
ProviderObject* provider_of(HCRYPTPROV handle);
// The key a provider context holds; null (NTE_BAD_KEYSET) without one.
EVP_PKEY* provider_key(HCRYPTPROV handle);

} // namespace kv::crypto
