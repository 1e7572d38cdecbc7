// Inside the CryptoAPI stand-in: how the network back end judges the bytes a
// revocation server sent, apart from fetching them (so that fuzzers reach them).
#pragma once

#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>

#include "platform/crypto/win32_crypt.h"

namespace kv::crypto {

// An OCSP answer to `request` about `id`, which `issuer` (or a responder it
// names) must have signed: 0 good, or CRYPT_E_REVOKED,
// CRYPT_E_NOT_IN_REVOCATION_DATABASE, CRYPT_E_NO_REVOCATION_CHECK,
// CRYPT_E_REVOCATION_OFFLINE (no usable answer), NTE_BAD_SIGNATURE.
win32::DWORD judge_ocsp_answer(const uint8_t* der, size_t length, OCSP_REQUEST* request,
                               OCSP_CERTID* id, X509* issuer);
// A revocation list for `cert`, which `issuer` must have signed.
win32::DWORD judge_crl(const uint8_t* der, size_t length, X509* cert, X509* issuer);

} // namespace kv::crypto
