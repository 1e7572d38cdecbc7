/*
 * Judges a certificate chain against the ROOT store and against revocation data. The plain check
 * covers links and trust, and the local one adds the stored revocation lists at each step. The
 * network check asks only for revocation and does not verify links or roots; it falls back to the
 * providers named in the registry when Windows reports none. A chain that fails comes back as a
 * number, while a call that could not do its work raises VerifierException. No state is kept
 * between calls. The plain and local checks read the last element straight away, so their chain
 * must not be empty.
 */
#include "imaging/pdf/signing/pki_certificate_verifier.h"

#include <new>
#include <string>

#include "imaging/pdf/signing/pki_certificate_db.h"
#include "imaging/pdf/signing/pki_error.h"
#include "platform/registry/win32_registry.h"

namespace pki {

using namespace kv::win32;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// 0 good, 3 time, 5 signature; -1 when the check itself failed.
int link_result(const Certificate& subject, const Certificate& issuer) {
    // Going in, the flags name the checks wanted; coming back, a flag still set marks a check that
    // failed. An expired subject with a good signature keeps only the time flag and gives 3.
    DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
    // No other API call follows the failure, so the caller can still read its cause with
    // GetLastError.
    if (!CertVerifySubjectCertificateContext(subject.getContext(), issuer.getContext(), &flags)) {
        return -1;
    }
    // Time is tested first: a link that fails both checks reports 3, not 5.
    if (flags & CERT_STORE_TIME_VALIDITY_FLAG) {
        return 3;
    }
    if (flags & CERT_STORE_SIGNATURE_FLAG) {
        return 5;
    }
    return 0;
}

// Looks in the ROOT store with the issuer of the chain's last element. The caller supplies the
// identifiers, so the message shows which check was running; code 3 marks a certificate failure
// and 4 a store failure.
void trusted_roots(const Certificate& last, std::vector<Certificate>& roots, const char* id_cert,
                   const char* text_cert, const char* id_db, const char* text_db) {
    try {
        Binary issuer = last.getIssuerBinary();
        CertificateDB().getCertificateListFromROOT(&issuer, roots, 0, 0);
    } catch (const CertificateException& e) {
        throw VerifierException(3, e.getMessage() + id_cert, text_cert, 0);
    } catch (const CertificateDBException& e) {
        throw VerifierException(4, e.getMessage() + id_db, text_db, 0);
    }
}

// "SOFTWARE\Microsoft\Cryptography\OID\EncodingType 1\CertDllVerifyRevocation\DEFAULT"
const std::string& provider_key_name() {
    static const std::string name = std::string("SOFTWARE\\Microsoft\\Cryptography\\OID\\") +
                                    "EncodingType 1\\CertDllVerifyRevocation\\DEFAULT";
    return name;
}

} // namespace

// Meant for a call that has already failed: there is no case for success, and an error of 0 would
// give 9. Result 7 matters most, since it sends the network check to defaultProviders. The verdict
// list of CertificateVerification numbers the last two cases 9 and 10, not 8 and 9.
int CertificateVerifier::resultOfRevocationError(uint32_t error) {
    switch (error) {
    case NTE_BAD_SIGNATURE:
        return 5;
    case CRYPT_E_REVOKED:
        return 4;
    case CRYPT_E_NO_REVOCATION_DLL:
        return 7;
    case CRYPT_E_NO_REVOCATION_CHECK:
        return 2;
    case CRYPT_E_REVOCATION_OFFLINE:
        return 6;
    case CRYPT_E_NOT_IN_REVOCATION_DATABASE:
        return 8;
    default:
        return 9;
    }
}

int CertificateVerifier::certificateVerifier(const std::vector<Certificate>& chain) {
    std::vector<Certificate> roots;
    trusted_roots(chain.back(), roots, "VER-0301", "certificateVerifier:CertificateException",
                  "VER-0302", "certificateVerifier:CertificateDBException");
    // This comes before the links are examined, so a chain with a broken signature still gives 1
    // when no root is found.
    if (roots.empty()) {
        return 1;
    }
    // Three elements give the links 0-1 and 1-2. A single element skips the loop and is checked
    // against the roots alone.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        int r = link_result(chain[i], chain[i + 1]);
        if (r < 0) {
            throw VerifierException(1, "VER-0303",
                                    "certificateVerifier:CertVerifySubjectCertificateContext",
                                    GetLastError());
        }
        if (r) {
            return r;
        }
    }
    int result = 1;
    // One fitting root is enough. If none fits, the result of the last one tried stands: 5 from
    // the first and 3 from the second returns 3.
    for (const Certificate& root : roots) {
        int r = link_result(chain.back(), root);
        if (r < 0) {
            throw VerifierException(1, "VER-0304",
                                    "certificateVerifier:CertVerifySubjectCertificateContext",
                                    GetLastError());
        }
        if (r == 0) {
            return 0;
        }
        result = r;
    }
    return result;
}

// On a nonzero result from a link, root or revocation check, index names the element concerned. It
// is left untouched when no root is found, so the caller should set it beforehand.
int CertificateVerifier::certificateVerifierWithLocal(const std::vector<Certificate>& chain,
                                                      int& index) {
    std::vector<Certificate> roots;
    trusted_roots(chain.back(), roots, "VER-0401",
                  "certificateVerifierWithLocal:CertificateException", "VER-0402",
                  "certificateVerifierWithLocal:CertificateDBException");
    if (roots.empty()) {
        return 1;
    }
    // Revocation of `subject` by the lists of `issuer`.
    auto revocation = [this](const Certificate& subject, const Certificate& issuer,
                             const char* id_copy, const char* id_db, const char* id_check,
                             const char* text_check) {
        Certificate by;
        try {
            by = Certificate(issuer);
        } catch (const CertificateException& e) {
            throw VerifierException(3, e.getMessage() + id_copy,
                                    "certificateVerifierWithLocal:CertificateException", 0);
        }
        std::vector<CRL> lists;
        try {
            CertificateDB().getCRLListFromCA(&by, lists);
        } catch (const CertificateDBException& e) {
            throw VerifierException(4, e.getMessage() + id_db,
                                    "certificateVerifierWithLocal:CertificateDBException", 0);
        }
        // No stored list means the status is unknown, not good, and the 2 ends the walk at this
        // element.
        if (lists.empty()) {
            return 2;
        }
        try {
            return certificateRevocationCheck(subject, lists);
        } catch (const ErrorException& e) {
            // The inner code is kept, so a failed allocation in certificateRevocationCheck still
            // arrives as 2, with this step added to the message.
            throw VerifierException(e.getCode(), e.getMessage() + id_check, text_check, 0);
        }
    };
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        index = int(i);
        int r = link_result(chain[i], chain[i + 1]);
        if (r < 0) {
            throw VerifierException(
                1, "VER-0403", "certificateVerifierWithLocal:CertVerifySubjectCertificateContext",
                GetLastError());
        }
        if (r) {
            return r;
        }
        // Runs after the link test, so an issuer's lists are consulted only once its signature on
        // the subject has verified.
        r = revocation(chain[i], chain[i + 1], "VER-0404", "VER-0405", "VER-0406",
                       "certificateVerifierWithLocal:certificateRevocationCheck");
        if (r) {
            return r;
        }
    }
    index = int(chain.size() - 1);
    int result = 1;
    for (const Certificate& root : roots) {
        int r = link_result(chain.back(), root);
        if (r < 0) {
            throw VerifierException(
                1, "VER-0407", "certificateVerifierWithLocal:CertVerifySubjectCertificateContext",
                GetLastError());
        }
        if (r == 0) {
            // The first root that verifies settles the matter. Its revocation result is returned
            // even if it is 2, and later roots are not tried.
            return revocation(chain.back(), root, "VER-0408", "VER-0409", "VER-0410",
                              "certificateVerifierWithLocal:certificateRevocationCheck");
        }
        result = r;
    }
    return result;
}

// Gives 0 when no current list names the certificate, 4 when one does, and 2 when no list is
// current.
int CertificateVerifier::certificateRevocationCheck(const Certificate& certificate,
                                                    const std::vector<CRL>& lists) {
    std::unique_ptr<uint8_t[]> buffer;
    try {
        // One pointer slot per list is the upper bound, as the loop below can only leave lists
        // out.
        buffer = newBytes(lists.size() * sizeof(PCRL_INFO));
    } catch (const std::bad_alloc&) {
        throw VerifierException(2, "VER-0601", "certificateRevocationCheck:new",
                                uint32_t(lists.size()));
    }
    auto* kept = reinterpret_cast<PCRL_INFO*>(buffer.get());
    DWORD count = 0;
    for (const CRL& list : lists) {
        // A null time means now, and 0 means now lies within the list's validity period. Outdated
        // and not yet valid lists are dropped, so they can neither clear nor condemn a
        // certificate.
        if (!list.isEmpty() &&
            CertVerifyCRLTimeValidity(nullptr, list.getContext()->pCrlInfo) == 0) {
            kept[count++] = list.getContext()->pCrlInfo;
        }
    }
    if (count == 0) {
        return 2;
    }
    // The call returns nonzero when the certificate is not on the lists.
    return CertVerifyCRLRevocation(kEncoding, certificate.getContext()->pCertInfo, count, kept) ? 0
                                                                                                : 4;
}

int CertificateVerifier::certificateVerifierWithNetwork(const std::vector<Certificate>& chain,
                                                        int& index) {
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = newBytes(chain.size() * sizeof(void*));
    } catch (const std::bad_alloc&) {
        throw VerifierException(2, "VER-0501", "certificateVerifierWithNetwork:new",
                                uint32_t(chain.size()));
    }
    auto** contexts = reinterpret_cast<void**>(buffer.get());
    const DWORD count = DWORD(chain.size());
    for (DWORD i = 0; i < count; ++i) {
        // The array borrows the contexts. They still belong to the chain, which must outlive the
        // calls below.
        contexts[i] = const_cast<CERT_CONTEXT*>(chain[i].getContext());
    }
    CERT_REVOCATION_PARA para{};
    para.cbSize = 24;
    CERT_REVOCATION_STATUS status{};
    status.cbSize = sizeof status;
    int result = 0;
    // The chain flag tells the provider that each element is issued by the next one, which is the
    // order the chain already has.
    if (!CertVerifyRevocation(kEncoding, CERT_CONTEXT_REVOCATION_TYPE, count, contexts,
                              CERT_VERIFY_REV_CHAIN_FLAG, &para, &status)) {
        result = resultOfRevocationError(status.dwError);
    }
    index = int(status.dwIndex);
    // Only a missing provider leads to the fallback; an offline server or an unknown status is
    // returned as it is.
    if (result == 7) {
        result = defaultProviders(contexts, count, index);
    }
    return result;
}

// Calls the libraries listed in the registry value one after another until one gives a definite
// answer. Returns 7 if the value cannot be read or names no library.
int CertificateVerifier::defaultProviders(void** contexts, uint32_t count, int& index) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, provider_key_name().c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return 7;
    }
    DWORD type = 0, size = 0;
    std::vector<uint8_t> data;
    // The first query only asks for the size, the second fetches the data and may report fewer
    // bytes.
    bool read = RegQueryValueExA(key, "Dll", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (read) {
        data.resize(size);
        read = RegQueryValueExA(key, "Dll", nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
        data.resize(read ? size : 0);
    }
    RegCloseKey(key);
    if (!read) {
        return 7;
    }
    std::vector<std::string> names;
    std::string name;
    // Splits the zero-separated names and leaves out the last byte, normally the closing zero.
    // With "a.dll", zero, "b.dll", zero, zero, both names are stored in the loop. A lone "a.dll"
    // with one zero is still pending afterwards and is added below.
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == 0) {
            if (!name.empty()) {
                names.push_back(name);
            }
            name.clear();
        } else {
            name.push_back(char(data[i]));
        }
    }
    if (!name.empty()) {
        names.push_back(name);
    }
    int result = 7;
    for (const std::string& library : names) {
        HMODULE module = LoadLibraryA(library.c_str());
        auto call = module ? reinterpret_cast<PFN_CERT_DLL_VERIFY_REVOCATION>(
                                 GetProcAddress(module, "CertDllVerifyRevocation"))
                           : nullptr;
        if (!call) {
            if (module) {
                FreeLibrary(module);
            }
            result = 7;
            continue;
        }
        // Asks about the elements from `from` on. The provider counts from the start of the part
        // it was given, so `from` is added back: with 3 elements, from 1 and a reported index of
        // 1, at becomes 2.
        auto ask = [&](DWORD from, int& at) {
            CERT_REVOCATION_PARA para{};
            para.cbSize = 24;
            CERT_REVOCATION_STATUS status{};
            status.cbSize = sizeof status;
            int r = 0;
            if (!call(kEncoding, CERT_CONTEXT_REVOCATION_TYPE, count - from, contexts + from,
                      CERT_VERIFY_REV_CHAIN_FLAG, &para, &status)) {
                r = resultOfRevocationError(status.dwError);
            }
            at = int(status.dwIndex + from);
            return r;
        };
        int at = 0;
        result = ask(0, at);
        index = at;
        // An index of 0 would only repeat the same question, and one at or past count would leave
        // nothing to ask about.
        if (result == 2 && count > 1 && at > 0 && DWORD(at) < count) {
            // The provider could not check from that certificate on: ask it
            // again for the rest of the chain.
            result = ask(DWORD(at), index);
        }
        FreeLibrary(module);
        // Good and revoked are final. After any other result the next library is tried, and the
        // number of the last one is returned.
        if (result == 0 || result == 4) {
            break;
        }
    }
    return result;
}

} // namespace pki
