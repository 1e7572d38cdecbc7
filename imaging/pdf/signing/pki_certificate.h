// One X.509 certificate as the pki layer keeps it: a certificate context of
// its own, made from the encoded bytes. A context a caller passes in stays
// the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/pdf/signing/pki_binary.h"
#include "platform/crypto/win32_crypt.h"

namespace pki {

class Certificate {
public:
    Certificate() = default;
    // CERT-0201 for a null context, CERT-0202 when no copy can be made.
    explicit Certificate(const kv::win32::PCCERT_CONTEXT& in_pccert_context);
    // CERT-0401 when the bytes are no certificate.
    Certificate(const uint8_t* bytes, const uint32_t& length);
    // CERT-0601 for an empty source.
    Certificate(const Certificate& in_certificate);
    Certificate(Certificate&& other) noexcept : context_(other.context_) {
        other.context_ = nullptr;
    }
    // An empty source empties the target; CERT-0701 leaves it empty.
    Certificate& operator=(const Certificate& other);
    Certificate& operator=(Certificate&& other) noexcept;
    ~Certificate();

    bool isEmpty() const { return context_ == nullptr; }
    kv::win32::PCCERT_CONTEXT getContext() const { return context_; }
    // Same issuer and serial number; two empty certificates are equal.
    bool compare(const Certificate& other) const;

    std::string getIssuer() const;
    std::string getSubject() const;
    std::string getIssuerCN() const;
    std::string getSubjectCN() const;
    Binary getIssuerBinary() const;
    // Least significant byte first, as the certificate context holds it.
    Binary getSerialBinary() const;
    // Upper-case hexadecimal, most significant byte first.
    std::string getSerial() const;
    void getValidity(uint64_t& notBefore, uint64_t& notAfter) const;

private:
    std::string nameText(bool issuer, int method) const;
    std::string displayName(bool issuer, int method) const;
    void requireContent(int method) const;

    kv::win32::PCCERT_CONTEXT context_ = nullptr;
};

} // namespace pki
