// OCSP answers as a responder might send them, judged against a request of ours.
#include <openssl/ocsp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/crypto/revocation_judges.h"
#include "tests/support/fuzz/fuzz_pki.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::fuzz::FuzzPki& pki = kv::fuzz::fuzz_pki();
    OCSP_REQUEST* request = OCSP_REQUEST_new();
    OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), pki.cert, pki.issuer);
    OCSP_request_add0_id(request, OCSP_CERTID_dup(id));
    OCSP_request_add1_nonce(request, nullptr, -1);
    kv::win32::DWORD r = kv::crypto::judge_ocsp_answer(data, size, request, id, pki.issuer);
    // Only an answer the fuzz issuer signed can say anything about the certificate.
    if (r == 0 || r == kv::win32::CRYPT_E_REVOKED) {
        const unsigned char* p = data;
        OCSP_RESPONSE* response = d2i_OCSP_RESPONSE(nullptr, &p, long(size));
        if (!response) {
            std::abort();
        }
        OCSP_RESPONSE_free(response);
    }
    OCSP_CERTID_free(id);
    OCSP_REQUEST_free(request);
    return 0;
}
