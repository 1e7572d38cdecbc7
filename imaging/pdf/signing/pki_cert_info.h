// The signer's certificate as the signing document manager sees it: readable,
// verified for signing with the chosen revocation checking, held with its
// private key in the personal store. Every operation sets the caller's result:
//   0 verified, usable, key present      7 no certification authority found
//   1 creating; not usable, no reason    8 revocation check impossible
//   2 no certificate bytes               9 outside validity
//   4 environment check failed          10 revoked
//   5 not a readable certificate        11 invalid
//   6 no private key in the store       12 not for signing
//  14 verification not possible         13 an intermediate revoked
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/pdf/signing/pki_certificate_info.h"

class PkiCertInfo {
public:
    // Null (result set) on failure; null without a result location.
    static PkiCertInfo* create(const uint8_t* bytes, size_t length, int32_t* result);
    // Mode 0 no revocation check, 2 required, other accepted when impossible;
    // network true asks the certificate's revocation servers, false the
    // local lists.
    bool verify_for_sign(int mode, bool network);
    const std::string& getIssuer() const { return record_->getIssuer(); }
    const std::string& getSerial() const { return record_->getSerial(); }
    const pki::CertificateInfo& record() const { return *record_; }
    void release() { delete this; }

private:
    PkiCertInfo(int32_t* result, std::unique_ptr<pki::CertificateInfo> record)
        : result_(result), record_(std::move(record)) {}
    ~PkiCertInfo() = default;

    int32_t* result_;
    std::unique_ptr<pki::CertificateInfo> record_;
};
