/*
 * Turns DER certificates and CRLs into reference-counted context objects, and converts or compares
 * the times, names and integers they hold. make_cert and make_crl decode with OpenSSL, copy each
 * needed field into buffers owned by the new object, then point the Windows-style info structures
 * at those buffers. The buffers must therefore stay unchanged for as long as the object lives.
 * cert_of, crl_of and store_of lead from a public pointer back to the object after checking its
 * magic, and release deletes an object with its last reference.
 */
#include "platform/crypto/cert_objects.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/crypto/crypto_control.h"

namespace kv::crypto {

namespace {

constexpr int64_t kFiletimeEpochOffset = 11644473600; // 1601-01-01 to 1970-01-01, seconds
// A FILETIME counts units of 100 nanoseconds.
constexpr int64_t kTicksPerSecond = 10000000;

std::string oid_text(const ASN1_OBJECT* object) {
    char buffer[128];
    // OBJ_obj2txt returns the full text length even when it had to cut the text. A result of 200
    // therefore does not fit here, and the second call gets a buffer of 201 bytes.
    int n = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    if (n <= 0) {
        return {};
    }
    if (size_t(n) < sizeof buffer) {
        return std::string(buffer, size_t(n));
    }
    std::string long_text(size_t(n) + 1, '\0');
    OBJ_obj2txt(long_text.data(), n + 1, object, 1);
    long_text.resize(size_t(n));
    return long_text;
}

std::vector<BYTE> name_der(const X509_NAME* name) {
    std::vector<BYTE> out;
    unsigned char* p = nullptr;
    // With a null p the encoder allocates the buffer itself, so it is freed below. A failed
    // encoding gives an empty vector.
    int n = i2d_X509_NAME(name, &p);
    if (n > 0) {
        out.assign(p, p + n);
    }
    OPENSSL_free(p);
    return out;
}

FILETIME time_or_zero(const ASN1_TIME* time) {
    int64_t seconds = 0;
    // The null check has to come first, because ASN1_TIME_to_tm takes a null time to mean the
    // current time. An absent or unreadable time becomes zero.
    if (!time || !asn1_time_to_unix(time, seconds)) {
        return FILETIME{0, 0};
    }
    return filetime_from_unix(seconds);
}

// Strips redundant sign bytes from the most significant end.
size_t significant_length(const BYTE* v, size_t n) {
    // The bytes are least significant first, so v[n - 1] holds the sign. 05 00 shrinks to 05, but
    // 80 00 stays, since 80 alone would be negative. One byte is always kept, so zero remains 00.
    while (n > 1) {
        BYTE top = v[n - 1], next = v[n - 2];
        if ((top == 0x00 && !(next & 0x80)) || (top == 0xFF && (next & 0x80))) {
            --n;
        } else {
            break;
        }
    }
    return n;
}

// Certificates parsed before, by their bytes. OpenSSL 3 decodes every public
// key through its provider decoders, which costs more than everything else a
// context needs, and the certificate layer makes a context of its own for
// every copy of a certificate. X509 objects are shared read-only.
X509* parse_x509(const BYTE* der, size_t length) {
    static std::mutex mutex;
    // Never destroyed: the certificates stay shared until the process ends.
    static auto& parsed = *new std::unordered_map<std::string, X509*>;
    std::string key(reinterpret_cast<const char*>(der), length);
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = parsed.find(key);
        if (it != parsed.end()) {
            // The reference is taken while the lock is held; otherwise another thread could empty
            // the map and free the certificate before the caller owns it.
            X509_up_ref(it->second);
            return it->second;
        }
    }
    const unsigned char* p = der;
    X509* x = d2i_X509(nullptr, &p, long(length));
    // Bytes left over after the certificate make the input invalid.
    if (!x || p != der + length) {
        X509_free(x);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // A full map drops its own references all at once. Certificates still in use survive through
    // the references their CertObjects hold.
    if (parsed.size() >= 1024) {
        for (auto& [bytes, cert] : parsed) {
            X509_free(cert);
        }
        parsed.clear();
    }
    auto [it, added] = parsed.emplace(std::move(key), x);
    // Decoding ran without the lock, so another thread may have stored the same bytes meanwhile.
    // Its certificate is used and this one is dropped.
    if (!added) {
        X509_free(x);
        x = it->second;
    }
    // The map keeps the reference that came from decoding; this further one belongs to the caller.
    X509_up_ref(x);
    return x;
}

} // namespace

// Works in two passes: the first fills the strings and byte vectors, the second takes pointers to
// them. All vectors get their final size up front, because growing oids later could move its
// strings and leave pszObjId dangling. A null list gives empty tables.
void ExtensionTable::fill(const STACK_OF(X509_EXTENSION) * list) {
    int count = list ? sk_X509_EXTENSION_num(list) : 0;
    oids.resize(size_t(std::max(count, 0)));
    values.resize(oids.size());
    entries.resize(oids.size());
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* ext = sk_X509_EXTENSION_value(list, i);
        oids[size_t(i)] = oid_text(X509_EXTENSION_get_object(ext));
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
        values[size_t(i)].assign(ASN1_STRING_get0_data(data),
                                 ASN1_STRING_get0_data(data) + ASN1_STRING_length(data));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        X509_EXTENSION* ext = sk_X509_EXTENSION_value(list, int(i));
        entries[i].pszObjId = oids[i].data();
        entries[i].fCritical = X509_EXTENSION_get_critical(ext) ? TRUE : FALSE;
        entries[i].Value.cbData = DWORD(values[i].size());
        entries[i].Value.pbData = values[i].data();
    }
}

CertObject::~CertObject() {
    // Drops only this object's reference; the X509 may be shared with the cache and with other
    // objects.
    X509_free(x509);
}

CrlObject::~CrlObject() {
    X509_CRL_free(crl);
}

// Returns the content octets of the integer, least significant first, as CRYPT_INTEGER_BLOB holds
// them. The number 0x1234 encodes as 02 02 12 34 and comes out as 34 12. A sign octet is kept, and
// a failed encoding gives an empty vector.
std::vector<BYTE> integer_content_reversed(const ASN1_INTEGER* value) {
    std::vector<BYTE> out;
    unsigned char* p = nullptr;
    int n = i2d_ASN1_INTEGER(value, &p);
    if (n > 2) {
        // Skip the tag and the length octets.
        const unsigned char* q = p + 1;
        size_t header = 2;
        // In the long form, the low seven bits count the length octets that follow. A content of
        // 200 bytes has the length 81 C8, so the header is 3 bytes.
        if (q[0] & 0x80) {
            header += q[0] & 0x7F;
        }
        if (size_t(n) > header) {
            out.assign(p + header, p + n);
            std::reverse(out.begin(), out.end());
        }
    }
    OPENSSL_free(p);
    return out;
}

CertObject* make_cert(const BYTE* der, size_t length) {
    // 0x30 is the SEQUENCE tag that opens every DER certificate. Input without it gets an error
    // code of its own, apart from input that starts well but does not decode.
    if (!der || length == 0 || der[0] != 0x30) {
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    // Keeps the length within a positive 32-bit value, so the later conversions to long and DWORD
    // lose nothing.
    if (length > 0x7FFFFFFF) {
        SetLastError(CRYPT_E_ASN1_CORRUPT);
        return nullptr;
    }
    X509* x = parse_x509(der, length);
    if (!x) {
        SetLastError(CRYPT_E_ASN1_CORRUPT);
        return nullptr;
    }
    auto* c = new CertObject;
    c->x509 = x;
    c->der.assign(der, der + length);
    c->serial = integer_content_reversed(X509_get0_serialNumber(x));
    c->issuer = name_der(X509_get_issuer_name(x));
    c->subject = name_der(X509_get_subject_name(x));
    const X509_ALGOR* sig_alg = nullptr;
    X509_get0_signature(nullptr, &sig_alg, x);
    const ASN1_OBJECT* sig_obj = nullptr;
    if (sig_alg) {
        X509_ALGOR_get0(&sig_obj, nullptr, nullptr, sig_alg);
    }
    c->signature_oid = sig_obj ? oid_text(sig_obj) : std::string();
    X509_PUBKEY* pub = X509_get_X509_PUBKEY(x);
    ASN1_OBJECT* key_obj = nullptr;
    const unsigned char* key_data = nullptr;
    int key_length = 0;
    // The pointers returned here belong to x, hence the copies.
    if (pub && X509_PUBKEY_get0_param(&key_obj, &key_data, &key_length, nullptr, pub) == 1) {
        c->key_oid = oid_text(key_obj);
        c->key_bits.assign(key_data, key_data + key_length);
    }
    c->extensions.fill(X509_get0_extensions(x));

    // From here on info points into the buffers filled above, so each of them must have its final
    // content by now.
    CERT_INFO& i = c->info;
    // Versions count from zero, so a v3 certificate gives 2. Other numbers are forced into the
    // range 0 to 2.
    i.dwVersion = DWORD(std::clamp<long>(X509_get_version(x), 0, 2));
    i.SerialNumber = {DWORD(c->serial.size()), c->serial.data()};
    i.SignatureAlgorithm.pszObjId = c->signature_oid.data();
    i.Issuer = {DWORD(c->issuer.size()), c->issuer.data()};
    i.Subject = {DWORD(c->subject.size()), c->subject.data()};
    i.NotBefore = time_or_zero(X509_get0_notBefore(x));
    i.NotAfter = time_or_zero(X509_get0_notAfter(x));
    i.SubjectPublicKeyInfo.Algorithm.pszObjId = c->key_oid.data();
    i.SubjectPublicKeyInfo.PublicKey = {DWORD(c->key_bits.size()), c->key_bits.data(), 0};
    i.cExtension = DWORD(c->extensions.entries.size());
    i.rgExtension = c->extensions.entries.empty() ? nullptr : c->extensions.entries.data();

    c->dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    c->pbCertEncoded = c->der.data();
    c->cbCertEncoded = DWORD(c->der.size());
    c->pCertInfo = &c->info;
    c->hCertStore = nullptr;
    return c;
}

// Follows the same steps as make_cert, but decodes afresh on each call, so the X509_CRL belongs to
// this object alone.
CrlObject* make_crl(const BYTE* der, size_t length) {
    if (!der || length == 0 || der[0] != 0x30) {
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    if (length > 0x7FFFFFFF) {
        SetLastError(CRYPT_E_ASN1_CORRUPT);
        return nullptr;
    }
    const unsigned char* p = der;
    X509_CRL* x = d2i_X509_CRL(nullptr, &p, long(length));
    if (!x || p != der + length) {
        X509_CRL_free(x);
        SetLastError(CRYPT_E_ASN1_CORRUPT);
        return nullptr;
    }
    auto* c = new CrlObject;
    c->crl = x;
    c->der.assign(der, der + length);
    c->issuer = name_der(X509_CRL_get_issuer(x));
    const X509_ALGOR* sig_alg = nullptr;
    X509_CRL_get0_signature(x, nullptr, &sig_alg);
    const ASN1_OBJECT* sig_obj = nullptr;
    if (sig_alg) {
        X509_ALGOR_get0(&sig_obj, nullptr, nullptr, sig_alg);
    }
    c->signature_oid = sig_obj ? oid_text(sig_obj) : std::string();
    STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(x);
    int count = revoked ? sk_X509_REVOKED_num(revoked) : 0;
    // Sized before the loop, because each entry keeps a pointer into its serial's buffer.
    c->serials.resize(size_t(std::max(count, 0)));
    c->entries.resize(c->serials.size());
    for (int k = 0; k < count; ++k) {
        const X509_REVOKED* r = sk_X509_REVOKED_value(revoked, k);
        c->serials[size_t(k)] = integer_content_reversed(X509_REVOKED_get0_serialNumber(r));
        CRL_ENTRY& e = c->entries[size_t(k)];
        e.SerialNumber = {DWORD(c->serials[size_t(k)].size()), c->serials[size_t(k)].data()};
        e.RevocationDate = time_or_zero(X509_REVOKED_get0_revocationDate(r));
        // Extensions of single entries, such as a reason code, are not carried over; a caller that
        // needs them must decode the encoded CRL.
        e.cExtension = 0;
        e.rgExtension = nullptr;
    }
    c->extensions.fill(X509_CRL_get0_extensions(x));

    CRL_INFO& i = c->info;
    i.dwVersion = DWORD(std::clamp<long>(X509_CRL_get_version(x), 0, 1));
    i.SignatureAlgorithm.pszObjId = c->signature_oid.data();
    i.Issuer = {DWORD(c->issuer.size()), c->issuer.data()};
    i.ThisUpdate = time_or_zero(X509_CRL_get0_lastUpdate(x));
    // The next update is optional in a CRL; without one this is zero.
    i.NextUpdate = time_or_zero(X509_CRL_get0_nextUpdate(x));
    i.cCRLEntry = DWORD(c->entries.size());
    i.rgCRLEntry = c->entries.empty() ? nullptr : c->entries.data();
    i.cExtension = DWORD(c->extensions.entries.size());
    i.rgExtension = c->extensions.entries.empty() ? nullptr : c->extensions.entries.data();

    c->dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    c->pbCrlEncoded = c->der.data();
    c->cbCrlEncoded = DWORD(c->der.size());
    c->pCrlInfo = &c->info;
    c->hCertStore = nullptr;
    return c;
}

CertObject* cert_of(PCCERT_CONTEXT context) {
    if (!context) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The context is the base part of a CertObject, so the cast leads back to the whole object.
    // The magic can only be read after it.
    auto* c = static_cast<CertObject*>(const_cast<CERT_CONTEXT*>(context));
    if (c->magic != CertObject::kMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return c;
}

CrlObject* crl_of(PCCRL_CONTEXT context) {
    if (!context) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* c = static_cast<CrlObject*>(const_cast<CRL_CONTEXT*>(context));
    if (c->magic != CrlObject::kMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return c;
}

CertStoreObject* store_of(HCERTSTORE store) {
    if (!store || store->magic != CertStoreObject::kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return store;
}

void add_ref(CertObject* object) {
    // Relaxed order is enough, since the caller must already hold a reference that keeps the
    // object alive.
    object->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(CertObject* object) {
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes what other threads did with the object visible before it is
    // deleted. Null is ignored.
    if (object && object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        object->magic = 0;
        delete object;
    }
}

void add_ref(CrlObject* object) {
    object->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(CrlObject* object) {
    if (object && object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        object->magic = 0;
        delete object;
    }
}

FILETIME filetime_from_unix(int64_t seconds) {
    // The Unix time 0 becomes 116444736000000000 ticks, which are then split into two 32-bit
    // halves. Times before 1601 must not be passed, as the sum would be negative and wrap.
    uint64_t ticks = uint64_t(seconds + kFiletimeEpochOffset) * uint64_t(kTicksPerSecond);
    return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

int64_t unix_from_filetime(const FILETIME& time) {
    uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // The division drops fractions of a second, so a round trip through filetime_from_unix keeps
    // whole seconds only.
    return int64_t(ticks / uint64_t(kTicksPerSecond)) - kFiletimeEpochOffset;
}

bool asn1_time_to_unix(const ASN1_TIME* time, int64_t& seconds) {
    struct tm t {};
    if (ASN1_TIME_to_tm(time, &t) != 1) {
        return false;
    }
    // timegm reads the fields as UTC, whatever the local time zone. On failure seconds is left as
    // it was.
    seconds = int64_t(timegm(&t));
    return true;
}

bool names_equal(const BYTE* a, size_t a_length, const BYTE* b, size_t b_length) {
    if (!a || !b) {
        return false;
    }
    const unsigned char* pa = a;
    const unsigned char* pb = b;
    X509_NAME* na = d2i_X509_NAME(nullptr, &pa, long(a_length));
    X509_NAME* nb = d2i_X509_NAME(nullptr, &pb, long(b_length));
    // X509_NAME_cmp compares canonical forms, so names that differ only in letter case or in
    // string type can be equal though their bytes differ. A name that does not decode equals
    // nothing, not even itself.
    bool equal = na && nb && X509_NAME_cmp(na, nb) == 0;
    X509_NAME_free(na);
    X509_NAME_free(nb);
    return equal;
}

// Compares values and not encodings: 05 00 equals 05. An empty integer equals only another empty
// one, and its pointer is not read.
bool integers_equal(const BYTE* a, size_t a_length, const BYTE* b, size_t b_length) {
    size_t na = a_length ? significant_length(a, a_length) : 0;
    size_t nb = b_length ? significant_length(b, b_length) : 0;
    return na == nb && (na == 0 || std::memcmp(a, b, na) == 0);
}

} // namespace kv::crypto

namespace kv::win32 {

using kv::crypto::CertObject;
using kv::crypto::CrlObject;
using kv::crypto::release;

// The store owns one reference to each entry. Contexts that others still hold outlive it.
CertStoreObject::~CertStoreObject() {
    for (CertObject* c : certs) {
        release(c);
    }
    for (CrlObject* c : crls) {
        release(c);
    }
}

} // namespace kv::win32
