// The private key of a signer certificate: finds the certificate in "MY",
// reads which container holds its key, and opens a provider context on it.
// Failures raise PrivateKeyException ("KEY-..."). close() raises a failure
// to release; the destructor traces it instead.
#pragma once

#include "imaging/pdf/signing/pki_certificate.h"
#include "platform/crypto/win32_crypt.h"

namespace pki {

class PrivateKey {
public:
    PrivateKey();
    PrivateKey(const PrivateKey&) = delete;
    PrivateKey& operator=(const PrivateKey&) = delete;
    ~PrivateKey();

    // Owned by the holder; valid until the next call or close().
    kv::win32::HCRYPTPROV getKeyHandle(const Certificate& in_certificate);
    void close();

private:
    kv::win32::HCRYPTPROV verify_ = 0;
    kv::win32::HCRYPTPROV key_ = 0;
    kv::win32::HCERTSTORE store_ = nullptr;
    kv::win32::PCCERT_CONTEXT found_ = nullptr;
};

} // namespace pki
