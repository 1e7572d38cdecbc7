/*
 * Turns encoded bytes into a certificate record, then decides whether that certificate can sign.
 * create must succeed first; verify_for_sign then checks the record and looks for its private key.
 * Both write their answer through the caller's pointer, which must stay valid as long as the
 * object is used.
 */
#include "imaging/pdf/signing/pki_cert_info.h"

#include "platform/crypto/win32_crypt.h"

using namespace kv::win32;

PkiCertInfo* PkiCertInfo::create(const uint8_t* bytes, size_t length, int32_t* result) {
    if (!result) {
        return nullptr;
    }
    if (!bytes || length == 0) {
        *result = 2;
        return nullptr;
    }
    *result = 1;
    if (!pki::Configuration().checkEnvironment()) {
        *result = 4;
        return nullptr;
    }
    // The API takes a 32-bit length; a larger one would be cut by the cast.
    if (length > 0xFFFFFFFFu) {
        *result = 5;
        return nullptr;
    }
    // This context only tests whether the bytes can be read; the record makes its own.
    PCCERT_CONTEXT test =
        CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, bytes, DWORD(length));
    if (!test) {
        *result = 5;
        return nullptr;
    }
    CertFreeCertificateContext(test);
    auto record = std::make_unique<pki::CertificateInfo>();
    const uint32_t n = uint32_t(length);
    if (!record->setCertificate(bytes, n) || !record->fillFromCertificate()) {
        *result = 5;
        return nullptr;
    }
    return new PkiCertInfo(result, std::move(record));
}

bool PkiCertInfo::verify_for_sign(int mode, bool network) {
    // Mode 0 becomes 1, mode 2 becomes 3, and other values become 2.
    const int revocation_mode = mode == 0 ? 1 : mode == 2 ? 3 : 2;
    const int source = network ? 2 : 1;
    if (!record_->verify(revocation_mode, source)) {
        *result_ = 14;
        return false;
    }
    if (record_->getStatus() == 1) {
        static const int kResults[] = {1, 0, 7, 8, 9, 10, 11, 12, 13};
        int reason = record_->reasonCode;
        *result_ = reason >= 0 && reason <= 8 ? kResults[reason] : 14;
        return false;
    }
    int found = 0;
    if (!pki::CertificateManager().hasPrivateKey(*record_, found)) {
        *result_ = 14;
        return false;
    }
    *result_ = found ? 0 : 6;
    return found != 0;
}
