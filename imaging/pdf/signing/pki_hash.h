// A message digest in a verify-only provider context of its own: MD2 (0),
// MD5 (1) or SHA-1 (2). Failures raise HashException ("HASH-..."); a failure
// while destroying is traced instead, since a destructor must not throw.
#pragma once

#include "imaging/pdf/signing/pki_binary.h"
#include "platform/crypto/win32_crypt.h"

namespace pki {

class Hash {
public:
    Hash() = default;
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    ~Hash();

    void createHashData(int algorithm);
    void updateHashData(const uint8_t* data, uint32_t length);
    // The digest so far; the hash stays open.
    void getHashData(Binary& out);
    void closeHashData();

    bool isOpen() const { return hash_ != 0 || provider_ != 0; }

    void openCSP(kv::win32::HCRYPTPROV& provider);
    void closeCSP(kv::win32::HCRYPTPROV provider);
    void openHash(kv::win32::HCRYPTPROV provider, int algorithm, kv::win32::HCRYPTHASH& hash);
    void closeHash(kv::win32::HCRYPTPROV provider, kv::win32::HCRYPTHASH hash);

private:
    void dropBoth();

    kv::win32::HCRYPTPROV provider_ = 0;
    kv::win32::HCRYPTHASH hash_ = 0;
};

} // namespace pki
