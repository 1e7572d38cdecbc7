/*
 * Looks up certificates and revocation lists in the system stores and builds certificate chains
 * from them. A lookup opens a provider and a store through openLookup, walks the store's contexts
 * and copies the wanted ones out. It ends through closeLookup, or through abandonLookup when an
 * exception cut the walk short. chainLevel builds on the ROOT and CA lookups and calls itself to
 * climb from issuer to issuer. Errors pass outwards through rethrow, which adds the identifier of
 * the outer step to the message.
 */
#include "imaging/pdf/signing/pki_certificate_db.h"

#include <cstring>
#include <new>
#include <string>

#include "imaging/pdf/signing/pki_error.h"

namespace pki {

using namespace kv::win32;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Keeps the inner code and appends the identifier to the inner message, so the message lists the
// failing steps from the inside out. The detail value is not passed on; it becomes 0.
[[noreturn]] void rethrow(const CertificateDBException& e, const char* id, const char* text) {
    throw CertificateDBException(e.getCode(), e.getMessage() + id, text, 0);
}

[[noreturn]] void rethrow_certificate(const CertificateException& e, const char* id,
                                      const char* text) {
    // The certificate's own code is replaced by 7, which tells callers that the failure came from
    // a Certificate and not from a store.
    throw CertificateDBException(7, e.getMessage() + id, text, 0);
}

const char* store_name(int kind) {
    static const char* const kNames[] = {"MY", "AddressBook", "CA", "ROOT"};
    // Kind 1 is index 0, "MY", and kind 4 is index 3, "ROOT". There is no range check here;
    // openCertificateDB does it before the call.
    return kNames[kind - 1];
}

} // namespace

void CertificateDB::openCSP(HCRYPTPROV& provider) {
    // CRYPT_VERIFYCONTEXT opens the provider without a key container, so a lookup needs no access
    // to private keys.
    if (!CryptAcquireContextA(&provider, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT)) {
        throw CertificateDBException(1, "DB-1901", "openCSP:CryptAcquireContext", GetLastError());
    }
}

bool CertificateDB::closeCSP(HCRYPTPROV provider) {
    if (!CryptReleaseContext(provider, 0)) {
        throw CertificateDBException(2, "DB-2001", "closeCSP:CryptReleaseContext", GetLastError());
    }
    return true;
}

// On failure this releases the provider before it throws. A caller that catches the exception must
// not release it again.
void CertificateDB::openCertificateDB(HCRYPTPROV provider, int kind, HCERTSTORE& store) {
    if (kind < 1 || kind > 4) {
        CryptReleaseContext(provider, 0);
        throw CertificateDBException(6, "DB-2101", "openCertificateDB:CertOpenSystemStore",
                                     uint32_t(kind));
    }
    store = CertOpenSystemStoreA(provider, store_name(kind));
    if (!store) {
        // Read before the release, which may set the last error itself.
        DWORD error = GetLastError();
        CryptReleaseContext(provider, 0);
        throw CertificateDBException(3, "DB-2102", "openCertificateDB:CertOpenSystemStore", error);
    }
}

bool CertificateDB::closeCertificateDB(HCRYPTPROV provider, HCERTSTORE store) {
    // The force flag frees the store's memory even if contexts from it are still held. Contexts
    // must therefore be freed or copied before this call.
    if (!CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG)) {
        DWORD error = GetLastError();
        // As in openCertificateDB, a failure leaves the caller nothing to release.
        CryptReleaseContext(provider, 0);
        throw CertificateDBException(4, "DB-2201", "closeCertificateDB:CertCloseStore", error);
    }
    return true;
}

// Either both handles are open on return or an exception leaves neither open, because
// openCertificateDB gives back the provider when the store fails. Callers can thus call this
// outside their own try block.
void CertificateDB::openLookup(const LookupCodes& codes, int kind, HCRYPTPROV& provider,
                               HCERTSTORE& store) {
    try {
        openCSP(provider);
    } catch (const CertificateDBException& e) {
        rethrow(e, codes.open_csp, (std::string(codes.where) + ":openCSP").c_str());
    }
    try {
        openCertificateDB(provider, kind, store);
    } catch (const CertificateDBException& e) {
        rethrow(e, codes.open_db, (std::string(codes.where) + ":openCertificateDB").c_str());
    }
}

// The store goes first because it was opened with the provider. If closing it fails, the provider
// is already released, so skipping closeCSP leaks nothing.
void CertificateDB::closeLookup(const LookupCodes& codes, HCRYPTPROV provider, HCERTSTORE store) {
    try {
        closeCertificateDB(provider, store);
    } catch (const CertificateDBException& e) {
        rethrow(e, codes.close_db, (std::string(codes.where) + ":closeCertificateDB").c_str());
    }
    try {
        closeCSP(provider);
    } catch (const CertificateDBException& e) {
        rethrow(e, codes.close_csp, (std::string(codes.where) + ":closeCSP").c_str());
    }
}

// For use while another exception is being handled: results are ignored so that the first error is
// the one reported.
void CertificateDB::abandonLookup(HCRYPTPROV provider, HCERTSTORE store) {
    CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG);
    CryptReleaseContext(provider, 0);
}

// Returns 0 with the certificate in out, or 1 when there is no match or the match fails the check;
// out is then unchanged. The serial number must be least significant byte first, as
// getSerialBinary returns it.
int CertificateDB::getCertificate(int kind, int check, const Binary& issuer, const Binary& serial,
                                  Certificate& out) {
    HCRYPTPROV provider = 0;
    HCERTSTORE store = nullptr;
    static constexpr LookupCodes kCodes = {"getCertificate", "DB-2301", "DB-2302", "DB-2306",
                                           "DB-2307"};
    openLookup(kCodes, kind, provider, store);
    int result = 1;
    try {
        // CERT_INFO wants writable pointers, so the search gets copies of the caller's const
        // bytes.
        std::unique_ptr<uint8_t[]> issuer_copy = newBytes(size_t(issuer.length));
        std::unique_ptr<uint8_t[]> serial_copy = newBytes(size_t(serial.length));
        if (issuer.length > 0) {
            std::memcpy(issuer_copy.get(), issuer.data, size_t(issuer.length));
        }
        if (serial.length > 0) {
            std::memcpy(serial_copy.get(), serial.data, size_t(serial.length));
        }
        CERT_INFO id{};
        id.Issuer = {DWORD(issuer.length), issuer_copy.get()};
        id.SerialNumber = {DWORD(serial.length), serial_copy.get()};
        // The search uses only the issuer and the serial number, so the other fields of id can
        // stay zero.
        PCCERT_CONTEXT found = CertGetSubjectCertificateFromStore(store, kEncoding, &id);
        if (found) {
            // Frees the context at the end of this block, also when the copy throws. Unwinding
            // runs this before a handler closes the store by force.
            struct Free {
                PCCERT_CONTEXT c;
                ~Free() { CertFreeCertificateContext(c); }
            } free_found{found};
            // The check needs the store's own context: check 1 reads a property that a copy made
            // from encoded bytes does not carry.
            if (checkCertificate(found, check) == 1) {
                out = Certificate(found);
                result = 0;
            }
        }
    } catch (const std::bad_alloc&) {
        abandonLookup(provider, store);
        throw CertificateDBException(5, "DB-2303", "getCertificate:new", 0);
    } catch (const CertificateException& e) {
        abandonLookup(provider, store);
        rethrow_certificate(e, "DB-2304", "getCertificate:CertificateException");
    } catch (const CertificateDBException& e) {
        abandonLookup(provider, store);
        rethrow(e, "DB-2305", "getCertificate:CertificateDBException");
    }
    // Outside the try block on purpose: if closing throws, the handlers above would close the same
    // handles again.
    closeLookup(kCodes, provider, store);
    return result;
}

// A null name lists the whole store, otherwise only certificates with that subject or issuer name.
// Returns 2 when the maximum is reached and 0 otherwise, also for an empty list. A maximum of 0 or
// less sets no limit.
int CertificateDB::getCertificateList(int kind, int check, const Binary* name,
                                      std::vector<Certificate>& out, int name_is_subject,
                                      int maximum) {
    out.clear();
    HCRYPTPROV provider = 0;
    HCERTSTORE store = nullptr;
    static constexpr LookupCodes kCodes = {"getCertificateList", "DB-2401", "DB-2402", "DB-2406",
                                           "DB-2407"};
    openLookup(kCodes, kind, provider, store);
    int result = 0;
    PCCERT_CONTEXT current = nullptr;
    std::unique_ptr<uint8_t[]> name_copy;
    CERT_NAME_BLOB blob{};
    if (name) {
        try {
            name_copy = newBytes(size_t(name->length));
        } catch (const std::bad_alloc&) {
            abandonLookup(provider, store);
            throw CertificateDBException(5, "DB-2403", "getCertificateList:new",
                                         uint32_t(name->length));
        }
        if (name->length > 0) {
            std::memcpy(name_copy.get(), name->data, size_t(name->length));
        }
        blob = {DWORD(name->length), name_copy.get()};
    }
    try {
        int accepted = 0;
        for (;;) {
            if (name) {
                // The call frees the context passed in as the previous one, so the loop must not
                // free it as well. Passing it back is also what moves the search forward.
                current = CertFindCertificateInStore(store, kEncoding, 0,
                                                     name_is_subject ? CERT_FIND_SUBJECT_NAME
                                                                     : CERT_FIND_ISSUER_NAME,
                                                     &blob, current);
            } else {
                current = CertEnumCertificatesInStore(store, current);
            }
            if (!current) {
                break;
            }
            // Rejected certificates do not count towards the maximum.
            if (checkCertificate(current, check) == 1) {
                out.emplace_back(current);
                ++accepted;
            }
            if (maximum > 0 && accepted == maximum) {
                // With a maximum of 1, the first accepted certificate ends the walk with 2,
                // whether or not more would follow.
                result = 2;
                break;
            }
        }
        // Holds a context only after the break at the maximum; at the end of the store it is null,
        // which the call accepts. It must come before the store is closed.
        CertFreeCertificateContext(current);
        current = nullptr;
    } catch (const CertificateException& e) {
        // The context being checked or copied when the exception came is still held here.
        CertFreeCertificateContext(current);
        abandonLookup(provider, store);
        rethrow_certificate(e, "DB-2404", "getCertificateList:CertificateException");
    } catch (const CertificateDBException& e) {
        CertFreeCertificateContext(current);
        abandonLookup(provider, store);
        rethrow(e, "DB-2405", "getCertificateList::CertificateDBException");
    }
    closeLookup(kCodes, provider, store);
    return result;
}

// With an issuer, collects the lists of that issuer whose signature its key verifies. With a null
// or empty issuer, collects all lists without a signature check. An empty result still returns
// true.
bool CertificateDB::getCRLList(int kind, const Certificate* issuer, std::vector<CRL>& out) {
    out.clear();
    HCRYPTPROV provider = 0;
    HCERTSTORE store = nullptr;
    static constexpr LookupCodes kCodes = {"getCRLList", "DB-2701", "DB-2702", "DB-2704",
                                           "DB-2705"};
    openLookup(kCodes, kind, provider, store);
    PCCRL_CONTEXT current = nullptr;
    const bool by_issuer = issuer && !issuer->isEmpty();
    try {
        for (;;) {
            // Set anew on each turn because the call overwrites it: on entry the bits name the
            // wanted checks, on return those that failed.
            DWORD flags = by_issuer ? CERT_STORE_SIGNATURE_FLAG : CERT_STORE_NO_ISSUER_FLAG;
            current = CertGetCRLFromStore(store, by_issuer ? issuer->getContext() : nullptr,
                                          current, &flags);
            if (!current) {
                break;
            }
            // A list its issuer's key does not verify is not that issuer's:
            // it must not decide anything.
            if (by_issuer && (flags & CERT_STORE_SIGNATURE_FLAG)) {
                // The skipped list goes back in as the previous context, and the next call frees
                // it.
                continue;
            }
            out.emplace_back(current);
        }
    } catch (const CRLException& e) {
        CertFreeCRLContext(current);
        abandonLookup(provider, store);
        throw CertificateDBException(8, e.getMessage() + "DB-2703", "getCRLList:CRLException", 0);
    }
    closeLookup(kCodes, provider, store);
    return true;
}

// The check numbers are not store kinds: 1 wants a key attached, 2 takes anything, 3 an end
// entity, 4 an authority and 5 equal subject and issuer names. Returns 1 for accepted and 0 for
// rejected, so a null context or an unknown number is rejected.
int CertificateDB::checkCertificate(PCCERT_CONTEXT context, int check) {
    if (!context) {
        return 0;
    }
    switch (check) {
    case 1: {
        DWORD size = 0;
        // The null buffer asks only whether the property exists; its content is not read.
        return CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr,
                                                 &size)
                   ? 1
                   : 0;
    }
    case 2:
        return 1;
    case 3:
        try {
            // Needs a constraints extension that says "not an authority". A certificate without
            // one gives 0 and is rejected.
            return checkbasicConstraints(context) == 2 ? 1 : 0;
        } catch (const CertificateDBException& e) {
            rethrow(e, "DB-2901", "checkCertificate:checkbasicConstraints");
        }
    case 4: {
        int kind = 0;
        try {
            // The answer 0 also covers an extension that cannot be decoded, so such a v3
            // certificate is rejected by the version test below.
            kind = checkbasicConstraints(context);
        } catch (const CertificateDBException& e) {
            rethrow(e, "DB-2902", "checkCertificate:checkbasicConstraints");
        }
        if (kind == 1) {
            return 1;
        }
        // Without basic constraints only a v1 or v2 certificate may act as a
        // CA (RFC 5280, 4.2.1.9): a v3 one is an end entity.
        return kind == 0 && context->pCertInfo->dwVersion < CERT_V3 ? 1 : 0;
    }
    case 5:
        // Compares names only; the signature is not looked at here.
        return CertCompareCertificateName(kEncoding, &context->pCertInfo->Subject,
                                          &context->pCertInfo->Issuer)
                   ? 1
                   : 0;
    default:
        return 0;
    }
}

// Returns 1 for an authority, 2 for an end entity and 0 when no constraints are found or they
// cannot be decoded. The first extension of either form decides.
int CertificateDB::checkbasicConstraints(PCCERT_CONTEXT context) {
    const CERT_INFO* info = context->pCertInfo;
    for (DWORD i = 0; i < info->cExtension; ++i) {
        const CERT_EXTENSION& ext = info->rgExtension[i];
        if (std::strcmp(ext.pszObjId, szOID_BASIC_CONSTRAINTS2) == 0) {
            CERT_BASIC_CONSTRAINTS2_INFO bc{};
            // This form has a fixed size, so one call into a local structure is enough.
            DWORD size = sizeof bc;
            if (!CryptDecodeObject(kEncoding, X509_BASIC_CONSTRAINTS2, ext.Value.pbData,
                                   ext.Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, &bc, &size)) {
                return 0;
            }
            return bc.fCA == 1 ? 1 : 2;
        }
        if (std::strcmp(ext.pszObjId, szOID_BASIC_CONSTRAINTS) == 0) {
            DWORD size = 0;
            // The older form varies in size, so this call only asks for the size and the one below
            // decodes.
            if (!CryptDecodeObject(kEncoding, X509_BASIC_CONSTRAINTS, ext.Value.pbData,
                                   ext.Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, nullptr, &size)) {
                return 0;
            }
            std::unique_ptr<uint8_t[]> buffer;
            try {
                buffer = newBytes(size);
            } catch (const std::bad_alloc&) {
                throw CertificateDBException(5, "DB-3001", "checkbasicConstraints:new", size);
            }
            auto* bc = reinterpret_cast<CERT_BASIC_CONSTRAINTS_INFO*>(buffer.get());
            // An empty bit string has no first byte, so its length is tested before pbData[0] is
            // read.
            if (!CryptDecodeObject(kEncoding, X509_BASIC_CONSTRAINTS, ext.Value.pbData,
                                   ext.Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, bc, &size) ||
                bc->SubjectType.cbData == 0) {
                return 0;
            }
            return (bc->SubjectType.pbData[0] & CERT_CA_SUBJECT_FLAG) ? 1 : 2;
        }
    }
    return 0;
}

int CertificateDB::getChainCertList(const Certificate& certificate,
                                    std::vector<Certificate>& chain) {
    chain.clear();
    return chainLevel(certificate, chain, true);
}

// One level adds its subject, then looks for an issuer among the roots and after that among the
// authorities. A nested call that returns 1 leaves just its own subject on the chain; the caller's
// pop_back relies on this.
int CertificateDB::chainLevel(const Certificate& subject, std::vector<Certificate>& chain,
                              bool top) {
    if (subject.isEmpty()) {
        return 1;
    }
    Binary issuer;
    try {
        chain.push_back(subject);
    } catch (const CertificateException& e) {
        rethrow_certificate(e, "DB-1801", "getChainCertList:CertificateException");
    }
    try {
        issuer = subject.getIssuerBinary();
    } catch (const CertificateException& e) {
        rethrow_certificate(e, "DB-1802", "getChainCertList:CertificateException");
    }
    std::vector<Certificate> roots;
    try {
        // The 0 searches by issuer name. That finds the right roots because check 5 admits only
        // certificates whose subject equals their issuer.
        getCertificateListFromROOT(&issuer, roots, 0, 0);
    } catch (const CertificateDBException& e) {
        rethrow(e, "DB-1803", "getChainCertList:getCertificateListFromROOT");
    }
    for (const Certificate& root : roots) {
        // Asks for the signature check and the validity period of the subject. Bits still set
        // afterwards mark failed checks, so 0 means both passed. The flags are set again for each
        // candidate because the call changes them.
        DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
        // False means the call itself failed, not that a check did; the search at this level
        // stops.
        if (!CertVerifySubjectCertificateContext(subject.getContext(), root.getContext(), &flags)) {
            return 1;
        }
        if (flags == 0) {
            try {
                chain.push_back(root);
            } catch (const CertificateException& e) {
                rethrow_certificate(e, "DB-1805", "getChainCertList:CertificateException");
            }
            return 0;
        }
    }
    std::vector<Certificate> authorities;
    try {
        // The 1 searches by subject name: an authority's own issuer is usually someone else. Roots
        // come first, so a direct way to a root wins over a longer one.
        getCertificateListFromCA(&issuer, authorities, 1, 0);
    } catch (const CertificateDBException& e) {
        rethrow(e, "DB-1806", "getChainCertList:getCertificateListFromCA");
    }
    for (const Certificate& ca : authorities) {
        DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
        if (!CertVerifySubjectCertificateContext(subject.getContext(), ca.getContext(), &flags)) {
            return 1;
        }
        if (flags != 0) {
            continue;
        }
        // Stops loops, such as two authorities that certify each other. Each nested level adds a
        // certificate not yet held, so the depth is bounded by the store's content.
        for (const Certificate& held : chain) {
            if (held.compare(ca)) {
                return 1;
            }
        }
        int r = 1;
        try {
            r = chainLevel(ca, chain, false);
        } catch (const CertificateDBException& e) {
            // Each level of recursion adds its own identifier, so the message shows how deep the
            // failure was.
            rethrow(e, "DB-1807", "getChainCertList:getChainCertList");
        }
        if (r == 0) {
            return 0;
        }
        // Takes off the authority whose branch reached no root, so the next candidate starts from
        // the same chain.
        chain.pop_back();
    }
    // Kept to the outermost call: a nested level has to return 1 instead, so that its caller can
    // try the next authority. The certificates taken here match by name only, so a 0 from this
    // branch says that the chain ends in a ROOT entry, not that the checks above passed.
    if (top) {
        if (!roots.empty()) {
            try {
                chain.push_back(roots.front());
            } catch (const CertificateException& e) {
                rethrow_certificate(e, "DB-1808", "getChainCertList:CertificateException");
            }
            return 0;
        }
        if (!authorities.empty()) {
            try {
                return chainLevel(authorities.front(), chain, false);
            } catch (const CertificateDBException& e) {
                rethrow(e, "DB-1809", "getChainCertList:getChainCertList");
            }
        }
    }
    return 1;
}

int CertificateDB::getCertificateFromMY(const Binary& issuer, const Binary& serial,
                                        Certificate& out) {
    try {
        // Store 1 is "MY", and check 1 accepts only a certificate with key provider information.
        return getCertificate(1, 1, issuer, serial, out);
    } catch (const CertificateDBException& e) {
        rethrow(e, "DB-0301", "getCertificateFromMY:getCertificate");
    }
}

int CertificateDB::getCertificateListFromCA(const Binary* name, std::vector<Certificate>& out,
                                            int name_is_subject, int maximum) {
    try {
        // Store 3 is "CA", and check 4 leaves out end entities that happen to be stored there.
        return getCertificateList(3, 4, name, out, name_is_subject, maximum);
    } catch (const CertificateDBException& e) {
        rethrow(e, "DB-0701", "getCertificateListFromCA:getCertificateList");
    }
}

int CertificateDB::getCertificateListFromROOT(const Binary* name, std::vector<Certificate>& out,
                                              int name_is_subject, int maximum) {
    try {
        // Store 4 is "ROOT", and check 5 keeps certificates with equal subject and issuer names.
        return getCertificateList(4, 5, name, out, name_is_subject, maximum);
    } catch (const CertificateDBException& e) {
        rethrow(e, "DB-0801", "getCertificateListFromROOT:getCertificateList");
    }
}

bool CertificateDB::getCRLListFromCA(const Certificate* issuer, std::vector<CRL>& out) {
    try {
        // Store kind 3 again: the revocation lists are read from the same "CA" store as the
        // intermediate authorities.
        return getCRLList(3, issuer, out);
    } catch (const CertificateDBException& e) {
        rethrow(e, "DB-1401", "getCRLListFromCA:getCRLList");
    }
}

} // namespace pki
