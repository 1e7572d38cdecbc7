// Revocation checking behind CertVerifyRevocation: an interface with a
// network back end (the default) and a scripted one for tests.
//
// The network back end asks, for each certificate of the chain in order, the
// OCSP responder named in the certificate's authority information access,
// else fetches the revocation list of its first HTTP distribution point. It
// talks only to the addresses the certificates carry (no proxy), gives up
// after the timeout, takes OCSP answers of at most 1 MiB and lists of at most
// 16 MiB, sends a nonce and requires it back when the responder answers with
// one, and checks every signature against the certificate's issuer.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/crypto/win32_crypt.h"

namespace kv::crypto {

// One check of a chain: element i + 1 issues element i; the last element's
// issuer is looked up in the "CA" and "ROOT" stores. The answer carries the
// error of the first certificate that is not known good (0 when all are) and
// its index.
struct RevocationAnswer {
    win32::DWORD error = 0;
    win32::DWORD index = 0;
};

class RevocationBackend {
public:
    virtual ~RevocationBackend() = default;
    virtual RevocationAnswer check(const std::vector<win32::PCCERT_CONTEXT>& chain) = 0;
};

struct NetworkOptions {
    int timeout_seconds = 10;
    size_t max_ocsp_bytes = 1u << 20;
    size_t max_crl_bytes = 16u << 20;
};
std::shared_ptr<RevocationBackend> make_network_revocation(const NetworkOptions& options = {});

// Installs the back end CertVerifyRevocation uses and returns the previous
// one; null restores the network back end.
std::shared_ptr<RevocationBackend> set_revocation_backend(std::shared_ptr<RevocationBackend> b);

// Answers from a script: each certificate's answer by its serial text
// (upper-case hexadecimal, most significant byte first, as the certificate
// layer prints it); certificates not named are good, or answer `otherwise`.
// Every chain it was asked about is recorded as its serial texts.
class ScriptedRevocation : public RevocationBackend {
public:
    void answer(const std::string& serial, win32::DWORD error);
    void answer_otherwise(win32::DWORD error);
    RevocationAnswer check(const std::vector<win32::PCCERT_CONTEXT>& chain) override;
    std::vector<std::vector<std::string>> asked() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, win32::DWORD>> answers_;
    win32::DWORD otherwise_ = 0;
    std::vector<std::vector<std::string>> asked_;
};

// The serial text of a certificate (as above).
std::string serial_text(win32::PCCERT_CONTEXT context);

} // namespace kv::crypto
