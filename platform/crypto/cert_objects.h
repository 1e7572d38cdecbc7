// Inside the CryptoAPI stand-in: the objects behind its contexts and handles.
// A certificate or revocation-list context is the public head of an immutable,
// reference-counted object that also holds the OpenSSL form and the memory
// the head points into.
#pragma once

#include <openssl/x509.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/win32_crypt.h"

namespace kv::crypto {

using namespace kv::win32;

// Backing memory of one CERT_EXTENSION array.
struct ExtensionTable {
    std::vector<std::string> oids;
    std::vector<std::vector<BYTE>> values;
    std::vector<CERT_EXTENSION> entries;
    void fill(const STACK_OF(X509_EXTENSION) * extensions);
};

struct CertObject : CERT_CONTEXT {
    static constexpr uint32_t kMagic = 0x43455254; // "CERT"
    uint32_t magic = kMagic;
    std::atomic<int> refs{1};
    X509* x509 = nullptr;
    std::vector<BYTE> der;
    CERT_INFO info{};
    std::vector<BYTE> serial; // least significant byte first
    std::vector<BYTE> issuer;
    std::vector<BYTE> subject;
    std::string signature_oid;
    std::string key_oid;
    std::vector<BYTE> key_bits;
    ExtensionTable extensions;
    // For certificates of "MY": the certificate's own file, and whether a
    // key file lies beside it.
    std::string file;
    bool has_key_file = false;

    ~CertObject();
};

struct CrlObject : CRL_CONTEXT {
    static constexpr uint32_t kMagic = 0x43524C20; // "CRL "
    uint32_t magic = kMagic;
    std::atomic<int> refs{1};
    X509_CRL* crl = nullptr;
    std::vector<BYTE> der;
    CRL_INFO info{};
    std::vector<BYTE> issuer;
    std::string signature_oid;
    std::vector<std::vector<BYTE>> serials;
    std::vector<CRL_ENTRY> entries;
    ExtensionTable extensions;

    ~CrlObject();
};

// A certificate object from DER; null with the error set. `file` and
// `has_key_file` stay to be set by the store.
CertObject* make_cert(const BYTE* der, size_t length);
CrlObject* make_crl(const BYTE* der, size_t length);

// The object behind a context of ours; null (ERROR_INVALID_PARAMETER set) for
// anything else.
CertObject* cert_of(PCCERT_CONTEXT context);
CrlObject* crl_of(PCCRL_CONTEXT context);
void add_ref(CertObject* object);
void release(CertObject* object);
void add_ref(CrlObject* object);
void release(CrlObject* object);

} // namespace kv::crypto

namespace kv::win32 {

struct CertStoreObject {
    static constexpr uint32_t kMagic = 0x53544F52; // "STOR"
    uint32_t magic = kMagic;
    std::string name;
    std::vector<kv::crypto::CertObject*> certs; // one reference each
    std::vector<kv::crypto::CrlObject*> crls;
    ~CertStoreObject();
};

} // namespace kv::win32

namespace kv::crypto {

CertStoreObject* store_of(HCERTSTORE store);

// Loads the folder of a store as it is now (see cert_store.cpp).
CertStoreObject* load_store(const std::string& name);

// Time conversions between FILETIME and Unix seconds.
FILETIME filetime_from_unix(int64_t seconds);
int64_t unix_from_filetime(const FILETIME& time);
bool asn1_time_to_unix(const ASN1_TIME* time, int64_t& seconds);

// Canonical comparison of two encoded names; false when either does not
// decode.
bool names_equal(const BYTE* a, size_t a_length, const BYTE* b, size_t b_length);
// Integer blobs (least significant byte first) as numbers: redundant sign
// bytes are ignored.
bool integers_equal(const BYTE* a, size_t a_length, const BYTE* b, size_t b_length);

// The DER content of an INTEGER, least significant byte first.
std::vector<BYTE> integer_content_reversed(const ASN1_INTEGER* value);

} // namespace kv::crypto
