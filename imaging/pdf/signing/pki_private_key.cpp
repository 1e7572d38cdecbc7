/*
 * Opens the CryptoAPI provider context that gives access to a signer's private key. The
 * constructor takes a verify-only context and opens the "MY" store; getKeyHandle looks a
 * certificate up there, reads its key provider property and acquires the container named in it.
 * Zero or null marks a handle that is not held. close() gives back all four handles and nothing
 * reopens the store, so getKeyHandle must come before it.
 */
#include "imaging/pdf/signing/pki_private_key.h"

#include <cstring>
#include <new>
#include <string>

#include "base/utf16.h"
#include "imaging/pdf/signing/pki_error.h"

namespace pki {

using namespace kv::win32;

PrivateKey::PrivateKey() {
    if (!CryptAcquireContextA(&verify_, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT)) {
        throw PrivateKeyException(1, "KEY-0101", "constructor:CryptAcquireContext", GetLastError());
    }
    store_ = CertOpenSystemStoreA(verify_, "MY");
    if (!store_) {
        // The error is read before the release, which could overwrite it. verify_ is released by
        // hand because a destructor does not run when its constructor throws.
        DWORD error = GetLastError();
        CryptReleaseContext(verify_, 0);
        verify_ = 0;
        throw PrivateKeyException(3, "KEY-0102", "constructor:CertOpenSystemStore", error);
    }
}

PrivateKey::~PrivateKey() {
    try {
        close();
    } catch (const PrivateKeyException& e) {
        traceError(e.getMessage());
    }
}

// The key, store and verify handles are cleared before their release is tried, so a second call
// does not release them twice. If a release fails, the handles still held are given back first and
// the saved error is raised last.
void PrivateKey::close() {
    if (found_) {
        CertFreeCertificateContext(found_);
        found_ = nullptr;
    }
    if (key_) {
        HCRYPTPROV key = key_;
        key_ = 0;
        if (!CryptReleaseContext(key, 0)) {
            DWORD error = GetLastError();
            if (store_) {
                CertCloseStore(store_, CERT_CLOSE_STORE_FORCE_FLAG);
                store_ = nullptr;
            }
            if (verify_) {
                CryptReleaseContext(verify_, 0);
                verify_ = 0;
            }
            throw PrivateKeyException(6, "KEY-0201", "destructor:CryptReleaseContext", error);
        }
    }
    // The store goes after found_, which came from it, and before verify_, the provider it was
    // opened with.
    if (store_) {
        HCERTSTORE store = store_;
        store_ = nullptr;
        if (!CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG)) {
            DWORD error = GetLastError();
            if (verify_) {
                CryptReleaseContext(verify_, 0);
                verify_ = 0;
            }
            throw PrivateKeyException(4, "KEY-0202", "destructor:CertCloseStore", error);
        }
    }
    if (verify_) {
        HCRYPTPROV verify = verify_;
        verify_ = 0;
        if (!CryptReleaseContext(verify, 0)) {
            throw PrivateKeyException(2, "KEY-0203", "destructor:CryptReleaseContext",
                                      GetLastError());
        }
    }
}

HCRYPTPROV PrivateKey::getKeyHandle(const Certificate& in_certificate) {
    if (in_certificate.isEmpty()) {
        throw PrivateKeyException(7, "KEY-0401",
                                  "getKeyHandle:if(in_certificate.isEmpty() == TRUE)", 0);
    }
    // A key from an earlier call is released first, so a holder has at most one key open.
    if (key_) {
        HCRYPTPROV key = key_;
        key_ = 0;
        if (!CryptReleaseContext(key, 0)) {
            throw PrivateKeyException(6, "KEY-0402", "getKeyHandle:CryptReleaseContext",
                                      GetLastError());
        }
    }
    if (found_) {
        CertFreeCertificateContext(found_);
        found_ = nullptr;
    }
    // The lookup matches the issuer and serial number in pCertInfo. The key property is then read
    // from the store's own context, not from the caller's.
    found_ = CertGetSubjectCertificateFromStore(store_, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                in_certificate.getContext()->pCertInfo);
    if (!found_) {
        throw PrivateKeyException(9, "KEY-0403", "getKeyHandle:CertGetSubjectCertificateFromStore",
                                  GetLastError());
    }
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(found_, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        throw PrivateKeyException(10, "KEY-0404", "getKeyHandle:CertGetCertificateContextProperty",
                                  GetLastError());
    }
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = newBytes(size);
    } catch (const std::bad_alloc&) {
        throw PrivateKeyException(8, "KEY-0408", "getKeyHandle:new", size);
    }
    if (!CertGetCertificateContextProperty(found_, CERT_KEY_PROV_INFO_PROP_ID, buffer.get(),
                                           &size)) {
        DWORD error = GetLastError();
        throw PrivateKeyException(10, "KEY-0405", "getKeyHandle:CertGetCertificateContextProperty",
                                  error);
    }
    // The string pointers in this structure point into buffer, so buffer must outlive the last use
    // of info.
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.get());
    // UTF-8 is the multi-byte code page of this system.
    std::string container =
        info->pwszContainerName ? kv::utf16_to_utf8(info->pwszContainerName) : std::string();
    std::string provider =
        info->pwszProvName ? kv::utf16_to_utf8(info->pwszProvName) : std::string();
    // A key registered under the base provider is tried first through the enhanced one, which
    // handles longer keys, then under its own name. Other providers are opened as named.
    if (provider == MS_DEF_PROV_A) {
        if (!CryptAcquireContextA(&key_, container.c_str(), MS_ENHANCED_PROV_A, info->dwProvType,
                                  info->dwFlags) &&
            !CryptAcquireContextA(&key_, container.c_str(), provider.c_str(), info->dwProvType,
                                  info->dwFlags)) {
            key_ = 0;
            throw PrivateKeyException(5, "KEY-0406", "getKeyHandle:CryptAcquireContext",
                                      GetLastError());
        }
    } else if (!CryptAcquireContextA(&key_, container.c_str(), provider.c_str(), info->dwProvType,
                                     info->dwFlags)) {
        key_ = 0;
        throw PrivateKeyException(5, "KEY-0407", "getKeyHandle:CryptAcquireContext",
                                  GetLastError());
    }
    return key_;
}

} // namespace pki
