// CertVerifyRevocation over the installed back end, and the scripted one.
#include "platform/crypto/revocation.h"

#include <openssl/x509.h>

#include "platform/crypto/cert_objects.h"
#include "platform/crypto/crypto_control.h"

namespace kv::crypto {

namespace {

std::mutex& backend_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<RevocationBackend>& backend_slot() {
    static std::shared_ptr<RevocationBackend> slot;
    return slot;
}

// Creates the network back end on first use. The caller gets its own shared pointer, so a check
// runs without this mutex and its back end survives a replacement made meanwhile.
std::shared_ptr<RevocationBackend> current_backend() {
    std::lock_guard<std::mutex> lock(backend_mutex());
    if (!backend_slot()) {
        backend_slot() = make_network_revocation();
    }
    return backend_slot();
}

} // namespace

std::shared_ptr<RevocationBackend> set_revocation_backend(std::shared_ptr<RevocationBackend> b) {
    std::lock_guard<std::mutex> lock(backend_mutex());
    // Moving out leaves the slot null, and a null b keeps it so until current_backend fills it.
    // The result is null if no back end was installed or used yet; passing that back restores the
    // default.
    auto previous = std::move(backend_slot());
    backend_slot() = std::move(b);
    return previous;
}

std::string serial_text(PCCERT_CONTEXT context) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    if (!context || !context->pCertInfo) {
        return text;
    }
    const CRYPT_INTEGER_BLOB& s = context->pCertInfo->SerialNumber;
    // The blob holds the least significant byte first, so it is walked from the end: bytes 34 12
    // give "1234". Leading zero bytes are printed too.
    for (DWORD i = s.cbData; i > 0; --i) {
        text.push_back(kHex[s.pbData[i - 1] >> 4]);
        text.push_back(kHex[s.pbData[i - 1] & 15]);
    }
    return text;
}

void ScriptedRevocation::answer(const std::string& serial, DWORD error) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.emplace_back(serial, error);
}

void ScriptedRevocation::answer_otherwise(DWORD error) {
    std::lock_guard<std::mutex> lock(mutex_);
    otherwise_ = error;
}

// Records the whole chain before judging it, then stops at the first certificate with a nonzero
// error.
RevocationAnswer ScriptedRevocation::check(const std::vector<PCCERT_CONTEXT>& chain) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> serials;
    for (PCCERT_CONTEXT c : chain) {
        serials.push_back(serial_text(c));
    }
    asked_.push_back(serials);
    for (size_t i = 0; i < serials.size(); ++i) {
        DWORD error = otherwise_;
        // The loop does not stop at a match, so the latest answer for a serial wins. An answer of
        // 0 also counts, making that certificate good even when otherwise_ is an error.
        for (const auto& [serial, e] : answers_) {
            if (serial == serials[i]) {
                error = e;
            }
        }
        if (error) {
            return RevocationAnswer{error, DWORD(i)};
        }
    }
    return {};
}

std::vector<std::vector<std::string>> ScriptedRevocation::asked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
}

} // namespace kv::crypto

namespace kv::win32 {

BOOL CertVerifyRevocation(DWORD encoding, DWORD type, DWORD count, void* contexts[], DWORD flags,
                          PCERT_REVOCATION_PARA para, PCERT_REVOCATION_STATUS status) {
    (void)encoding;
    (void)flags;
    (void)para;
    // The size is checked before any field is written; on this failure the caller's structure
    // stays untouched.
    if (!status || status->cbSize < sizeof(CERT_REVOCATION_STATUS)) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    status->dwIndex = 0;
    status->dwError = 0;
    status->dwReason = 0;
    if (type != CERT_CONTEXT_REVOCATION_TYPE || count == 0 || !contexts) {
        status->dwError = E_INVALIDARG;
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    if (kv::crypto::injected_failure("CertVerifyRevocation")) {
        status->dwError = GetLastError();
        return FALSE;
    }
    std::vector<PCCERT_CONTEXT> chain;
    for (DWORD i = 0; i < count; ++i) {
        auto c = static_cast<PCCERT_CONTEXT>(contexts[i]);
        // The back end is asked only once every element has passed this test; the first that fails
        // is reported by its index.
        if (!kv::crypto::cert_of(c)) {
            status->dwIndex = i;
            status->dwError = E_INVALIDARG;
            SetLastError(E_INVALIDARG);
            return FALSE;
        }
        chain.push_back(c);
    }
    kv::crypto::RevocationAnswer a = kv::crypto::current_backend()->check(chain);
    // The error goes both to the status and to the last error, and the index names the certificate
    // at fault: for a chain of three whose second is revoked, dwIndex is 1.
    if (a.error) {
        status->dwError = a.error;
        status->dwIndex = a.index;
        SetLastError(a.error);
        return FALSE;
    }
    return TRUE;
}

} // namespace kv::win32
