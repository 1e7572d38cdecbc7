// CryptoAPI-shaped calls over OpenSSL 3, for code written against the Windows
// certificate, hash and message functions. They live in kv::win32; a source
// file that uses them says `using namespace kv::win32;`. The structures carry
// the members callers read; everything is declared here, nothing is taken
// from the platform's headers.
//
// Stores: "MY", "AddressBook", "CA" and "ROOT" are folders of PEM or DER
// certificate files under $KV_PKI_DIR (default $XDG_DATA_HOME/kelovekar/pki,
// see cert_store.h); revocation lists are the "*.crl" files of a folder. A
// missing folder is an empty store; unreadable or malformed files are skipped.
// A certificate in "MY" has the key-provider property when a key file
// "<name>.key" lies beside its file "<name>.<ext>".
//
// Results follow the Windows functions: FALSE or null on failure with the
// reason in GetLastError() as a Windows number (ERROR_*, NTE_*, CRYPT_E_*).
// Names compare canonically (as X509_NAME_cmp does) and serial numbers as
// numbers, whatever string types or sign bytes their encodings use.
#pragma once

#include <cstddef>
#include <cstdint>

// The basic types and the common error numbers are the registry's.
#include "platform/registry/win32_registry.h"

namespace kv::win32 {

using BOOL = int;
using ALG_ID = uint32_t;
using LPWSTR = char16_t*;
using HCRYPTPROV = uintptr_t;
using HCRYPTHASH = uintptr_t;
using HCRYPTKEY = uintptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct CertStoreObject;
using HCERTSTORE = CertStoreObject*;
struct CryptMsgObject;
using HCRYPTMSG = CryptMsgObject*;

DWORD GetLastError();
void SetLastError(DWORD error);

// --- Numbers -----------------------------------------------------------------

inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
inline constexpr char MS_DEF_PROV_A[] = "Microsoft Base Cryptographic Provider v1.0";
inline constexpr char MS_ENHANCED_PROV_A[] = "Microsoft Enhanced Cryptographic Provider v1.0";

inline constexpr ALG_ID CALG_MD2 = 0x8001;
inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA1 = 0x8004;
inline constexpr DWORD HP_HASHVAL = 0x0002;
inline constexpr DWORD HP_HASHSIZE = 0x0004;

inline constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x1;
inline constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
inline constexpr DWORD AT_KEYEXCHANGE = 1;

inline constexpr DWORD CERT_FIND_ANY = 0;
inline constexpr DWORD CERT_FIND_ISSUER_NAME = 0x00020004;
inline constexpr DWORD CERT_FIND_SUBJECT_NAME = 0x00020007;

inline constexpr DWORD CERT_STORE_SIGNATURE_FLAG = 0x00000001;
inline constexpr DWORD CERT_STORE_TIME_VALIDITY_FLAG = 0x00000002;
inline constexpr DWORD CERT_STORE_NO_ISSUER_FLAG = 0x00020000;

inline constexpr DWORD CERT_SIMPLE_NAME_STR = 1;
inline constexpr DWORD CERT_OID_NAME_STR = 2;
inline constexpr DWORD CERT_X500_NAME_STR = 3;
inline constexpr DWORD CERT_NAME_STR_ENABLE_T61_UNICODE_FLAG = 0x00020000;
inline constexpr DWORD CERT_NAME_STR_REVERSE_FLAG = 0x02000000;
inline constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

inline constexpr DWORD CRYPT_DECODE_NOCOPY_FLAG = 0x1;
// Structure types of CryptDecodeObject, also accepted as their OID texts.
inline const LPCSTR X509_BASIC_CONSTRAINTS = reinterpret_cast<LPCSTR>(uintptr_t(13));
inline const LPCSTR X509_KEY_USAGE = reinterpret_cast<LPCSTR>(uintptr_t(14));
inline const LPCSTR X509_BASIC_CONSTRAINTS2 = reinterpret_cast<LPCSTR>(uintptr_t(15));
inline constexpr char szOID_BASIC_CONSTRAINTS[] = "2.5.29.10";
inline constexpr char szOID_KEY_USAGE[] = "2.5.29.15";
inline constexpr char szOID_BASIC_CONSTRAINTS2[] = "2.5.29.19";
inline constexpr char szOID_OIWSEC_sha1[] = "1.3.14.3.2.26";
inline constexpr char szOID_RSA_MD5[] = "1.2.840.113549.2.5";
inline constexpr char szOID_RSA_MD2[] = "1.2.840.113549.2.2";
inline constexpr BYTE CERT_CA_SUBJECT_FLAG = 0x80;
inline constexpr BYTE CERT_END_ENTITY_SUBJECT_FLAG = 0x40;
inline constexpr BYTE CERT_DIGITAL_SIGNATURE_KEY_USAGE = 0x80;
inline constexpr BYTE CERT_KEY_ENCIPHERMENT_KEY_USAGE = 0x20;

inline constexpr DWORD CMSG_SIGNED = 2;
inline constexpr DWORD CMSG_CONTENT_PARAM = 2;

inline constexpr DWORD CERT_CONTEXT_REVOCATION_TYPE = 1;
inline constexpr DWORD CERT_VERIFY_REV_CHAIN_FLAG = 0x1;

inline constexpr DWORD CERT_V1 = 0;
inline constexpr DWORD CERT_V2 = 1;
inline constexpr DWORD CERT_V3 = 2;

inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD E_INVALIDARG = 0x80070057;
inline constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;
inline constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
inline constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
inline constexpr DWORD NTE_PROVIDER_DLL_FAIL = 0x8009001D;
inline constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004;
inline constexpr DWORD CRYPT_E_REVOKED = 0x80092010;
inline constexpr DWORD CRYPT_E_NO_REVOCATION_DLL = 0x80092011;
inline constexpr DWORD CRYPT_E_NO_REVOCATION_CHECK = 0x80092012;
inline constexpr DWORD CRYPT_E_REVOCATION_OFFLINE = 0x80092013;
inline constexpr DWORD CRYPT_E_NOT_IN_REVOCATION_DATABASE = 0x80092014;
inline constexpr DWORD CRYPT_E_INVALID_X500_STRING = 0x80092023;
inline constexpr DWORD CRYPT_E_ASN1_CORRUPT = 0x80093100;
inline constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;

// --- Structures --------------------------------------------------------------

struct CRYPT_INTEGER_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_OBJID_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_DATA_BLOB = CRYPT_INTEGER_BLOB;
using CERT_BLOB = CRYPT_INTEGER_BLOB;
using CRL_BLOB = CRYPT_INTEGER_BLOB;

struct CRYPT_BIT_BLOB {
    DWORD cbData;
    BYTE* pbData;
    DWORD cUnusedBits;
};

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct CRYPT_ALGORITHM_IDENTIFIER {
    LPSTR pszObjId;
    CRYPT_OBJID_BLOB Parameters;
};

struct CERT_PUBLIC_KEY_INFO {
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
    CRYPT_BIT_BLOB PublicKey;
};

struct CERT_EXTENSION {
    LPSTR pszObjId;
    BOOL fCritical;
    CRYPT_OBJID_BLOB Value;
};

// SerialNumber holds the DER content of the serial (sign byte included),
// least significant byte first; Issuer and Subject the names' encodings as
// the certificate stores them.
struct CERT_INFO {
    DWORD dwVersion;
    CRYPT_INTEGER_BLOB SerialNumber;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CERT_NAME_BLOB Issuer;
    FILETIME NotBefore;
    FILETIME NotAfter;
    CERT_NAME_BLOB Subject;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    CRYPT_BIT_BLOB IssuerUniqueId;
    CRYPT_BIT_BLOB SubjectUniqueId;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};
using PCERT_INFO = CERT_INFO*;

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    PCERT_INFO pCertInfo;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CRL_ENTRY {
    CRYPT_INTEGER_BLOB SerialNumber;
    FILETIME RevocationDate;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

struct CRL_INFO {
    DWORD dwVersion;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CERT_NAME_BLOB Issuer;
    FILETIME ThisUpdate;
    FILETIME NextUpdate; // zero when the list names none
    DWORD cCRLEntry;
    CRL_ENTRY* rgCRLEntry;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};
using PCRL_INFO = CRL_INFO*;

struct CRL_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCrlEncoded;
    DWORD cbCrlEncoded;
    PCRL_INFO pCrlInfo;
    HCERTSTORE hCertStore;
};
using PCCRL_CONTEXT = const CRL_CONTEXT*;

struct CERT_BASIC_CONSTRAINTS2_INFO {
    BOOL fCA;
    BOOL fPathLenConstraint;
    DWORD dwPathLenConstraint;
};

struct CERT_BASIC_CONSTRAINTS_INFO {
    CRYPT_BIT_BLOB SubjectType;
    BOOL fPathLenConstraint;
    DWORD dwPathLenConstraint;
    DWORD cSubtreesConstraint;
    CERT_NAME_BLOB* rgSubtreesConstraint;
};

struct CRYPT_KEY_PROV_PARAM {
    DWORD dwParam;
    BYTE* pbData;
    DWORD cbData;
    DWORD dwFlags;
};

// The container names the certificate whose key it opens: its file in "MY".
struct CRYPT_KEY_PROV_INFO {
    LPWSTR pwszContainerName;
    LPWSTR pwszProvName;
    DWORD dwProvType;
    DWORD dwFlags;
    DWORD cProvParam;
    CRYPT_KEY_PROV_PARAM* rgProvParam;
    DWORD dwKeySpec;
};

struct CRYPT_ATTRIBUTE {
    LPSTR pszObjId;
    DWORD cValue;
    CRYPT_INTEGER_BLOB* rgValue;
};

struct CMSG_SIGNER_ENCODE_INFO {
    DWORD cbSize;
    PCERT_INFO pCertInfo;
    HCRYPTPROV hCryptProv;
    DWORD dwKeySpec;
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    DWORD cAuthAttr;
    CRYPT_ATTRIBUTE* rgAuthAttr;
    DWORD cUnauthAttr;
    CRYPT_ATTRIBUTE* rgUnauthAttr;
};

// The signer's certificate must be one of rgCertEncoded; the certificates go
// into the message in the order given.
struct CMSG_SIGNED_ENCODE_INFO {
    DWORD cbSize;
    DWORD cSigners;
    CMSG_SIGNER_ENCODE_INFO* rgSigners;
    DWORD cCertEncoded;
    CERT_BLOB* rgCertEncoded;
    DWORD cCrlEncoded;
    CRL_BLOB* rgCrlEncoded;
};

struct CERT_REVOCATION_PARA {
    DWORD cbSize;
    PCCERT_CONTEXT pIssuerCert;
    DWORD cCertStore;
    HCERTSTORE* rgCertStore;
    HCERTSTORE hCrlStore;
    FILETIME* pftTimeToUse;
};
using PCERT_REVOCATION_PARA = CERT_REVOCATION_PARA*;

struct CERT_REVOCATION_STATUS {
    DWORD cbSize;
    DWORD dwIndex;
    DWORD dwError;
    DWORD dwReason;
};
using PCERT_REVOCATION_STATUS = CERT_REVOCATION_STATUS*;

// The export a revocation provider library offers, with CertVerifyRevocation's
// arguments.
using PFN_CERT_DLL_VERIFY_REVOCATION = BOOL (*)(DWORD encoding, DWORD type, DWORD count,
                                                void* contexts[], DWORD flags,
                                                PCERT_REVOCATION_PARA para,
                                                PCERT_REVOCATION_STATUS status);

// --- Providers and hashes ----------------------------------------------------

// Only PROV_RSA_FULL and the Base and Enhanced provider names (or none). The
// provider must offer SHA-1 and RSA. With CRYPT_VERIFYCONTEXT the context
// holds no key; otherwise the container names a certificate file of "MY" and
// the context holds the key of "<name>.key" beside it, which must load
// without a passphrase and match the certificate (NTE_BAD_KEYSET otherwise).
BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR provider_name, DWORD type,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
// CALG_MD2, CALG_MD5, CALG_SHA1; anything else NTE_BAD_ALGID.
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
// HP_HASHVAL (the digest; the hash stays open) and HP_HASHSIZE.
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// --- Stores and certificates -------------------------------------------------

HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV provider, LPCSTR name);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

// A new context of its own from DER bytes; CRYPT_E_ASN1_BADTAG for bytes that
// do not start a certificate, CRYPT_E_ASN1_CORRUPT for a broken one.
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD length);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);

// Each call frees `previous` (when given) and returns the next match, or null
// with CRYPT_E_NOT_FOUND at the end.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD find_flags,
                                          DWORD find_type, const void* find_para,
                                          PCCERT_CONTEXT previous);
// The first certificate with the info's issuer and serial number.
PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE store, DWORD encoding, PCERT_INFO id);
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, void* data,
                                       DWORD* length);

BOOL CertCompareCertificate(DWORD encoding, PCERT_INFO a, PCERT_INFO b);
BOOL CertCompareCertificateName(DWORD encoding, const CERT_NAME_BLOB* a, const CERT_NAME_BLOB* b);
BOOL CertCompareIntegerBlob(const CRYPT_INTEGER_BLOB* a, const CRYPT_INTEGER_BLOB* b);

// Names as text (see cert_name.h for the form). Both return the characters
// written or needed, the terminating NUL included.
DWORD CertNameToStrA(DWORD encoding, const CERT_NAME_BLOB* name, DWORD type, LPSTR text,
                     DWORD size);
BOOL CertStrToNameA(DWORD encoding, LPCSTR text, DWORD type, void* reserved, BYTE* encoded,
                    DWORD* length, LPCSTR* error_at);
DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, void* type_para,
                         LPSTR text, DWORD size);

// On return *flags keeps the checks that failed: CERT_STORE_SIGNATURE_FLAG
// (the subject's signature does not verify with the issuer's key) and
// CERT_STORE_TIME_VALIDITY_FLAG (now is outside the subject's validity).
BOOL CertVerifySubjectCertificateContext(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer,
                                         DWORD* flags);

BOOL CryptDecodeObject(DWORD encoding, LPCSTR type, const BYTE* encoded, DWORD length, DWORD flags,
                       void* info, DWORD* info_length);

// --- Revocation lists --------------------------------------------------------

PCCRL_CONTEXT CertCreateCRLContext(DWORD encoding, const BYTE* encoded, DWORD length);
PCCRL_CONTEXT CertDuplicateCRLContext(PCCRL_CONTEXT context);
BOOL CertFreeCRLContext(PCCRL_CONTEXT context);
// With an issuer, the store's lists whose issuer name is the certificate's
// subject; CERT_STORE_SIGNATURE_FLAG in *flags is cleared when the list's
// signature verifies with the issuer's key and left set when it does not.
PCCRL_CONTEXT CertGetCRLFromStore(HCERTSTORE store, PCCERT_CONTEXT issuer, PCCRL_CONTEXT previous,
                                  DWORD* flags);
// -1 before ThisUpdate, 1 after NextUpdate, 0 within (null time: now).
LONG CertVerifyCRLTimeValidity(const FILETIME* time, PCRL_INFO crl);
// FALSE (CRYPT_E_REVOKED) when a list holds the certificate's serial number.
BOOL CertVerifyCRLRevocation(DWORD encoding, PCERT_INFO certificate, DWORD count,
                             PCRL_INFO lists[]);

// Revocation of certificates through the installed back end (revocation.h).
BOOL CertVerifyRevocation(DWORD encoding, DWORD type, DWORD count, void* contexts[], DWORD flags,
                          PCERT_REVOCATION_PARA para, PCERT_REVOCATION_STATUS status);

// --- Messages ----------------------------------------------------------------

// Signed data through the PKCS7 API: the content embedded, no signed
// attributes, the certificates in the order given. The length is that of the
// longest message the signer's key can give.
DWORD CryptMsgCalculateEncodedLength(DWORD encoding, DWORD flags, DWORD type, const void* info,
                                     LPSTR inner_type, DWORD content_length);
HCRYPTMSG CryptMsgOpenToEncode(DWORD encoding, DWORD flags, DWORD type, const void* info,
                               LPSTR inner_type, void* stream_info);
BOOL CryptMsgUpdate(HCRYPTMSG message, const BYTE* data, DWORD length, BOOL final);
BOOL CryptMsgGetParam(HCRYPTMSG message, DWORD param, DWORD index, void* data, DWORD* length);
BOOL CryptMsgClose(HCRYPTMSG message);

// --- Libraries ---------------------------------------------------------------

struct ModuleObject;
using HMODULE = ModuleObject*;
// Loads only an absolute path of a regular file owned by root or this user
// and writable by nobody else (ERROR_ACCESS_DENIED otherwise).
HMODULE LoadLibraryA(LPCSTR path);
void* GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

} // namespace kv::win32
