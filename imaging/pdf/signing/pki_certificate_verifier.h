// Chain, trust and revocation checks of a certificate chain (subject first,
// element i + 1 the issuer of element i), as result numbers:
// 0 verified, 1 no trusted root, 2 revocation status not established,
// 3 outside validity, 4 revoked, 5 signature does not verify, 6 revocation
// server offline, 7 no revocation provider, 8 not in the revocation
// database, 9 any other revocation failure. Failures of the calls below
// raise VerifierException ("VER-...").
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pdf/signing/pki_certificate.h"
#include "imaging/pdf/signing/pki_crl.h"

namespace pki {

class CertificateVerifier {
public:
    int certificateVerifier(const std::vector<Certificate>& chain);
    int certificateVerifierWithLocal(const std::vector<Certificate>& chain, int& index);
    int certificateVerifierWithNetwork(const std::vector<Certificate>& chain, int& index);
    int certificateRevocationCheck(const Certificate& certificate, const std::vector<CRL>& lists);

    // The revocation error of a provider as a result number.
    static int resultOfRevocationError(uint32_t error);

private:
    int defaultProviders(void** contexts, uint32_t count, int& index);
};

} // namespace pki
