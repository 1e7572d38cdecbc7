// Revocation lists from stores and servers: the context, its time validity,
// the revocation check, and the network back end's judgement.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/crypto/revocation_judges.h"
#include "platform/crypto/win32_crypt.h"
#include "tests/support/fuzz/fuzz_pki.h"

using namespace kv::win32;

// Any accepted input is taken through the whole life of a list context; bytes that do not parse
// end the run early, after judge_crl has seen them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::fuzz::FuzzPki& pki = kv::fuzz::fuzz_pki();
    kv::crypto::judge_crl(data, size, pki.cert, pki.issuer);
    PCCRL_CONTEXT crl =
        CertCreateCRLContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, data, DWORD(size));
    if (!crl) {
        return 0;
    }
    // An accepted list must report the whole input as its encoded size, and a nonzero entry count
    // must come with an entry array.
    if (crl->cbCrlEncoded != size || (crl->pCrlInfo->cCRLEntry && !crl->pCrlInfo->rgCRLEntry)) {
        std::abort();
    }
    CertVerifyCRLTimeValidity(nullptr, crl->pCrlInfo);
    BYTE serial[] = {0x02};
    CERT_INFO info{};
    info.SerialNumber = {1, serial};
    PCRL_INFO lists[] = {crl->pCrlInfo};
    CertVerifyCRLRevocation(X509_ASN_ENCODING, &info, 1, lists);
    char text[512];
    CertNameToStrA(X509_ASN_ENCODING, &crl->pCrlInfo->Issuer,
                   CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, text, sizeof text);
    // The duplicate is a reference of its own, so two frees are needed.
    PCCRL_CONTEXT copy = CertDuplicateCRLContext(crl);
    CertFreeCRLContext(copy);
    CertFreeCRLContext(crl);
    return 0;
}
