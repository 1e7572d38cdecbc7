// The signing sessions the PDF signer uses: the size of the PKCS#7 signed
// data, then start, feed and end one session, over a table of three
// sessions and one process-wide mutex. Every failure is -1.
#pragma once

#include <cstdint>

// Type 2 (issuer and serial) with count 1 is the only selection accepted.
struct SecFmtCertNames {
    const char* issuer;
    const char* serial;
};

struct SecFmtCertSelection {
    uint8_t type;
    int32_t count;
    const SecFmtCertNames* names;
};

struct SecFmtData {
    const uint8_t* data;
    int32_t length;
};

// Algorithm 33 (SHA-1 signed data) with flag 1 only.
inline constexpr int kSecFmtSha1SignedData = 33;

int SecFmtGetPKCS7SignedDataSize(const SecFmtCertSelection* selection, int algorithm, int flag,
                                 void* unused1, void* unused2);
int SecFmtStartPKCS7SignedData(const SecFmtCertSelection* selection, int algorithm, int flag);
int SecFmtProceedPKCS7SignedData(int session, const SecFmtData* data);
// The buffer must hold the size SecFmtGetPKCS7SignedDataSize gave.
int SecFmtEndPKCS7SignedData(int session, uint8_t* out);
