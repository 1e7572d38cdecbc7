// Between the certificate records and the verifier: key usage for signing,
// the verifier of the chosen revocation mode, tolerance for missing
// revocation lists higher up the chain, and the network check where local
// lists are missing. Verdicts: 0 usable, 1 no trusted root, 2 revocation
// status not established, 3 outside validity, 4 revoked, 5 signature
// invalid, 6 revocation server offline, 7 no revocation provider, 8 key
// usage does not permit signing, 9 not in revocation database, 10 other.
#pragma once

#include <vector>

#include "imaging/pdf/signing/pki_certificate_info.h"

namespace pki {

class CertificateVerification {
public:
    int checkKeyUsage(const CertificateInfo& record, int key_use, int& verdict);
    int verifyChain(const std::vector<CertificateInfo>& records, int key_use, int& verdict);
    int verifyWithLocal(const std::vector<CertificateInfo>& records, int key_use, int& verdict,
                        int& index);
    int verifyWithNetwork(const std::vector<CertificateInfo>& records, int key_use, int& verdict,
                          int& index);

private:
    // 1 usable for signing, 2 not (verdict 8 written), 0 undecodable.
    int keyUsageGate(const std::vector<CertificateInfo>& records, int key_use, int& verdict);
};

} // namespace pki
