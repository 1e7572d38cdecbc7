/*
 * Computes a digest through CryptoAPI, holding one provider handle and one hash handle. The order
 * is createHashData, updateHashData as often as needed, getHashData, then closeHashData. When a
 * step fails, the handles are released and zeroed before the exception leaves, so the object can
 * be started again. openHash and closeHash release the provider themselves on failure, and their
 * callers must then forget it.
 */
#include "imaging/pdf/signing/pki_hash.h"

#include <new>

#include "imaging/pdf/signing/pki_error.h"

namespace pki {

using namespace kv::win32;

namespace {
ALG_ID algorithm_id(int n) {
    switch (n) {
    case 0:
        return CALG_MD2;
    case 1:
        return CALG_MD5;
    case 2:
        return CALG_SHA1;
    // No algorithm has the id 0, so an unknown number surfaces as a CryptCreateHash failure in
    // openHash.
    default:
        return 0;
    }
}
} // namespace

Hash::~Hash() {
    if (hash_) {
        try {
            closeHash(provider_, hash_);
        } catch (const HashException& e) {
            // closeHash released the provider already.
            provider_ = 0;
            traceError(
                HashException(e.getCode(), e.getMessage() + "HASH-0201", "destructor:closeHash", 0)
                    .getMessage());
        }
        hash_ = 0;
    }
    if (provider_) {
        try {
            closeCSP(provider_);
        } catch (const HashException& e) {
            traceError(
                HashException(e.getCode(), e.getMessage() + "HASH-0202", "destructor:closeCSP", 0)
                    .getMessage());
        }
        provider_ = 0;
    }
}

void Hash::openCSP(HCRYPTPROV& provider) {
    if (!CryptAcquireContextA(&provider, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT)) {
        throw HashException(1, "HASH-1501", "openCSP:CryptAcquireContext", GetLastError());
    }
}

void Hash::closeCSP(HCRYPTPROV provider) {
    if (!CryptReleaseContext(provider, 0)) {
        throw HashException(2, "HASH-1601", "closeCSP:CryptReleaseContext", GetLastError());
    }
}

void Hash::openHash(HCRYPTPROV provider, int algorithm, HCRYPTHASH& hash) {
    if (!CryptCreateHash(provider, algorithm_id(algorithm), 0, 0, &hash)) {
        // The error is read before the release, because CryptReleaseContext may overwrite it.
        DWORD error = GetLastError();
        CryptReleaseContext(provider, 0);
        throw HashException(3, "HASH-1701", "openHash:CryptCreateHash", error);
    }
}

void Hash::closeHash(HCRYPTPROV provider, HCRYPTHASH hash) {
    if (!CryptDestroyHash(hash)) {
        DWORD error = GetLastError();
        // The caller cannot go on to closeCSP after the exception, so the provider is released
        // here. Releasing it again would act on a dead handle.
        CryptReleaseContext(provider, 0);
        throw HashException(4, "HASH-1801", "closeHash:CryptDestroyHash", error);
    }
}

// Cleanup for a failed step. Results are ignored because the first failure is the one reported,
// and the hash goes before the provider it was created in.
void Hash::dropBoth() {
    if (hash_) {
        CryptDestroyHash(hash_);
    }
    if (provider_) {
        CryptReleaseContext(provider_, 0);
    }
    hash_ = 0;
    provider_ = 0;
}

// Call it only while isOpen() is false, since both handles are overwritten without being released.
void Hash::createHashData(int algorithm) {
    try {
        openCSP(provider_);
    } catch (const HashException& e) {
        provider_ = 0;
        hash_ = 0;
        throw HashException(e.getCode(), e.getMessage() + "HASH-0301", "createHashData:openCSP", 0);
    }
    try {
        openHash(provider_, algorithm, hash_);
    } catch (const HashException& e) {
        provider_ = 0;
        hash_ = 0;
        throw HashException(e.getCode(), e.getMessage() + "HASH-0302", "createHashData:openHash",
                            0);
    }
}

// Needs an open hash. After a failure the digest cannot be continued and has to begin again with
// createHashData.
void Hash::updateHashData(const uint8_t* data, uint32_t length) {
    if (!CryptHashData(hash_, data, length, 0)) {
        DWORD error = GetLastError();
        dropBoth();
        throw HashException(5, "HASH-0401", "updateHashData:CryptHashData", error);
    }
}

// Asks for the size first, for example 16 bytes for MD5 or 20 for SHA-1, then reads the value.
// CryptoAPI finishes the hash on this read, so no more data can be added afterwards, although the
// handles stay open until closeHashData.
void Hash::getHashData(Binary& out) {
    DWORD size = 0;
    if (!CryptGetHashParam(hash_, HP_HASHVAL, nullptr, &size, 0)) {
        DWORD error = GetLastError();
        dropBoth();
        throw HashException(6, "HASH-0501", "getHashData:CryptGetHashParam", error);
    }
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = newBytes(size);
    } catch (const std::bad_alloc&) {
        dropBoth();
        throw HashException(8, "HASH-0503", "getHashData:new", size);
    }
    if (!CryptGetHashParam(hash_, HP_HASHVAL, buffer.get(), &size, 0)) {
        DWORD error = GetLastError();
        dropBoth();
        throw HashException(6, "HASH-0502", "getHashData:CryptGetHashParam", error);
    }
    out.assign(buffer.get(), int32_t(size));
}

void Hash::closeHashData() {
    if (hash_) {
        HCRYPTHASH hash = hash_;
        // The member is cleared before the call, so a failure leaves nothing for the destructor to
        // close a second time.
        hash_ = 0;
        try {
            closeHash(provider_, hash);
        } catch (const HashException& e) {
            provider_ = 0;
            throw HashException(e.getCode(), e.getMessage() + "HASH-0601",
                                "closeHashData:closeHash", 0);
        }
    }
    // Reached only if the hash closed properly or there was none. Calling on a closed object does
    // nothing.
    if (provider_) {
        HCRYPTPROV provider = provider_;
        provider_ = 0;
        try {
            closeCSP(provider);
        } catch (const HashException& e) {
            throw HashException(e.getCode(), e.getMessage() + "HASH-0602", "closeHashData:closeCSP",
                                0);
        }
    }
}

} // namespace pki
