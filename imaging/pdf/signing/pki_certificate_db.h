// Certificates and revocation lists of the system stores. Stateless: every
// operation acquires its own provider and store and closes both before it
// returns or throws (CertificateDBException, "DB-...").
#pragma once

#include <vector>

#include "imaging/pdf/signing/pki_binary.h"
#include "imaging/pdf/signing/pki_certificate.h"
#include "imaging/pdf/signing/pki_crl.h"
#include "platform/crypto/win32_crypt.h"

namespace pki {

// Store kinds: 1 "MY", 2 "AddressBook", 3 "CA", 4 "ROOT".
// Check kinds: 1 has the key-provider property; 2 always; 3 an end entity;
// 4 a CA (basic constraints say so, or a v1 or v2 certificate without
// them); 5 self-issued; any other never.
class CertificateDB {
public:
    void openCSP(kv::win32::HCRYPTPROV& provider);
    bool closeCSP(kv::win32::HCRYPTPROV provider);
    void openCertificateDB(kv::win32::HCRYPTPROV provider, int kind, kv::win32::HCERTSTORE& store);
    bool closeCertificateDB(kv::win32::HCRYPTPROV provider, kv::win32::HCERTSTORE store);

    // 0 with the certificate assigned, or 1 (out unchanged). Names compare
    // canonically, serial numbers as numbers.
    int getCertificate(int kind, int check, const Binary& issuer, const Binary& serial,
                       Certificate& out);
    // 0, or 2 when it stopped at the maximum (above 0).
    int getCertificateList(int kind, int check, const Binary* name, std::vector<Certificate>& out,
                           int name_is_subject, int maximum);
    // With a non-empty issuer only its lists whose signature its key verifies.
    bool getCRLList(int kind, const Certificate* issuer, std::vector<CRL>& out);
    int checkCertificate(kv::win32::PCCERT_CONTEXT context, int check);
    // 1 a CA, 2 an end entity, 0 no usable basic constraints.
    int checkbasicConstraints(kv::win32::PCCERT_CONTEXT context);
    // 0 when a chain to a root was built (subject first, root last), 1 not.
    int getChainCertList(const Certificate& certificate, std::vector<Certificate>& chain);

    int getCertificateFromMY(const Binary& issuer, const Binary& serial, Certificate& out);
    int getCertificateListFromCA(const Binary* name, std::vector<Certificate>& out,
                                 int name_is_subject, int maximum);
    int getCertificateListFromROOT(const Binary* name, std::vector<Certificate>& out,
                                   int name_is_subject, int maximum);
    bool getCRLListFromCA(const Certificate* issuer, std::vector<CRL>& out);

private:
    // The provider and store of one lookup, opened and closed under the
    // lookup's own codes (`where` names it in the texts); abandonLookup lets
    // both go after a failure, which the caller reports.
    struct LookupCodes {
        const char* where;
        const char* open_csp;
        const char* open_db;
        const char* close_db;
        const char* close_csp;
    };
    void openLookup(const LookupCodes& codes, int kind, kv::win32::HCRYPTPROV& provider,
                    kv::win32::HCERTSTORE& store);
    void closeLookup(const LookupCodes& codes, kv::win32::HCRYPTPROV provider,
                     kv::win32::HCERTSTORE store);
    static void abandonLookup(kv::win32::HCRYPTPROV provider, kv::win32::HCERTSTORE store);

    int chainLevel(const Certificate& subject, std::vector<Certificate>& chain, bool top);
};

} // namespace pki
