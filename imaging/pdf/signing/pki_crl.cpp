/*
 * Owns a revocation list context by encoding a fresh one from the source's bytes, so no two
 * objects share a context and each frees its own. Copy construction refuses an empty source,
 * whereas assignment accepts one.
 */
#include "imaging/pdf/signing/pki_crl.h"

#include "imaging/pdf/signing/pki_error.h"

namespace pki {

using namespace kv::win32;

namespace {
// Returns null on failure, with the cause left in GetLastError for the caller to report.
PCCRL_CONTEXT copy_of(PCCRL_CONTEXT c) {
    return CertCreateCRLContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, c->pbCrlEncoded,
                                c->cbCrlEncoded);
}
} // namespace

CRL::CRL(PCCRL_CONTEXT in_pccrl_context) {
    if (!in_pccrl_context) {
        throw CRLException(2, "CRL-0201", "constructor:if(in_pccrl_context == NULL)", 0);
    }
    context_ = copy_of(in_pccrl_context);
    if (!context_) {
        throw CRLException(1, "CRL-0202", "constructor:CertCreateCRLContext", GetLastError());
    }
}

CRL::CRL(const CRL& in_crl) {
    if (in_crl.isEmpty()) {
        throw CRLException(2, "CRL-0601", "copyConstructor:if(in_crl.isEmpty() == TRUE)", 0);
    }
    context_ = copy_of(in_crl.context_);
    if (!context_) {
        throw CRLException(1, "CRL-0602", "copyConstructor:CertCreateCRLContext", GetLastError());
    }
}

CRL& CRL::operator=(const CRL& other) {
    // Without this test, self-assignment would free the context and then read its bytes.
    if (this == &other) {
        return *this;
    }
    if (context_) {
        CertFreeCRLContext(context_);
        // Cleared at once, so that if the copy below fails the destructor does not free the old
        // context again.
        context_ = nullptr;
    }
    if (!other.isEmpty()) {
        context_ = copy_of(other.context_);
        if (!context_) {
            throw CRLException(1, "CRL-0701", "operator=:CertCreateCRLContext", GetLastError());
        }
    }
    return *this;
}

CRL::~CRL() {
    if (context_) {
        CertFreeCRLContext(context_);
    }
}

} // namespace pki
