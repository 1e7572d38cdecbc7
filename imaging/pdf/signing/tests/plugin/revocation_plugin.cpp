// A revocation provider library for the verifier's fallback: its answers
// come from KV_TEST_REVOCATION_MODE ("revoked": the first certificate is
// revoked; "nocheck1": a chain of more than one certificate cannot be
// checked from index 1 on, a single certificate is good), and each call's
// certificate count is appended as a line to KV_TEST_REVOCATION_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crypto/win32_crypt.h"

using namespace kv::win32;

extern "C" __attribute__((visibility("default"))) BOOL
CertDllVerifyRevocation(DWORD, DWORD, DWORD count, void*[], DWORD, PCERT_REVOCATION_PARA,
                        PCERT_REVOCATION_STATUS status) {
    if (const char* log = std::getenv("KV_TEST_REVOCATION_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%u\n", unsigned(count));
            std::fclose(f);
        }
    }
    const char* mode = std::getenv("KV_TEST_REVOCATION_MODE");
    status->dwIndex = 0;
    status->dwError = 0;
    if (mode && std::strcmp(mode, "revoked") == 0) {
        status->dwError = CRYPT_E_REVOKED;
        return FALSE;
    }
    if (mode && std::strcmp(mode, "nocheck1") == 0 && count > 1) {
        status->dwIndex = 1;
        status->dwError = CRYPT_E_NO_REVOCATION_CHECK;
        return FALSE;
    }
    return TRUE;
}
