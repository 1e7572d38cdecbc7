// Certificate bytes as the signing document manager hands them over: the
// signer check and every query of the certificate and its record, against
// empty stores (no network).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_cert_info.h"
#include "imaging/pdf/signing/pki_certificate_db.h"
#include "imaging/pdf/signing/pki_certificate_verification.h"
#include "imaging/pdf/signing/pki_error.h"
#include "platform/paths/paths.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Made once before the first input, so all inputs share one folder.
    static const std::string stores = kv::paths::make_private_temp_folder("kvfuzzpki");
    setenv("KV_PKI_DIR", stores.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The object keeps this address and verify_for_sign writes through it, so the variable must
    // outlive info.
    int32_t result = -1;
    PkiCertInfo* info = PkiCertInfo::create(data, size, &result);
    if (!info) {
        // Empty input gives 2 and unreadable bytes give 5. A 4 would mean that the environment
        // check failed, so it stops the run too.
        if (result != 2 && result != 5) {
            std::abort();
        }
        return 0;
    }
    // Covers the three revocation settings; false keeps the source at the local lists.
    for (int mode : {0, 1, 2}) {
        info->verify_for_sign(mode, false);
        if (result < 0 || result > 14) {
            std::abort();
        }
    }
    const pki::Certificate& c = info->record().getCertificate();
    try {
        c.getIssuer();
        c.getSubject();
        c.getIssuerCN();
        c.getSubjectCN();
        c.getSerial();
        c.getIssuerBinary();
        c.getSerialBinary();
        uint64_t a = 0, b = 0;
        c.getValidity(a, b);
        pki::CertificateDB db;
        // These are the five checks checkCertificate knows; other numbers fall to its default.
        for (int kind = 1; kind <= 5; ++kind) {
            db.checkCertificate(c.getContext(), kind);
        }
        std::vector<pki::Certificate> chain;
        db.getChainCertList(c, chain);
        int verdict = 0;
        // Reached only when none of the queries above threw, as one handler covers them all.
        pki::CertificateVerification().checkKeyUsage(info->record(), 1, verdict);
    } catch (const pki::ErrorException&) {
        // A reported failure is an answer.
    }
    // Deletes the record that c refers to, so it comes after the last query.
    info->release();
    return 0;
}
