// Signed messages through OpenSSL's PKCS7 API: one signer, its content
// embedded, no signed attributes, the certificates in the order given.
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "platform/crypto/cert_objects.h"
#include "platform/crypto/crypt_internal.h"
#include "platform/crypto/crypto_control.h"

namespace kv::win32 {

// The object behind a message handle, which is its address. take_info fills the signer, key,
// digest and certificates, CryptMsgUpdate collects content and writes encoded, and
// CryptMsgGetParam copies encoded out.
struct CryptMsgObject {
    static constexpr uint32_t kMagic = 0x4D534720; // "MSG "
    uint32_t magic = kMagic;
    // Borrowed: it points at one of the entries of certs, holds no reference of its own, and so is
    // not freed in the destructor.
    X509* signer = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_MD* md = nullptr;
    std::vector<X509*> certs;
    std::vector<BYTE> content;
    std::vector<BYTE> encoded;
    // Set by the final CryptMsgUpdate. From then on further content is refused, and
    // CryptMsgGetParam answers only once it is set.
    bool finished = false;

    // OpenSSL's free functions accept null, so an object that take_info filled only partly can be
    // destroyed as it is.
    ~CryptMsgObject() {
        for (X509* x : certs) {
            X509_free(x);
        }
        EVP_PKEY_free(key);
        EVP_MD_free(md);
    }
};

namespace {

using kv::crypto::integer_content_reversed;

// The parts of an encode information, each with a reference of its own.
// False (the error set) for anything this layer cannot sign with.
bool take_info(DWORD type, const void* info, CryptMsgObject& out) {
    // Whatever was stored in out before a failure stays there for out's destructor, so the error
    // returns below release nothing themselves.
    if (type != CMSG_SIGNED || !info) {
        SetLastError(E_INVALIDARG);
        return false;
    }
    const auto* si = static_cast<const CMSG_SIGNED_ENCODE_INFO*>(info);
    // Attributes and CRLs are refused rather than dropped, since the encoders below would leave
    // them out of the message. The certificate array may be null only when its count is zero.
    if (si->cSigners != 1 || !si->rgSigners || !si->rgSigners[0].pCertInfo ||
        si->rgSigners[0].cAuthAttr || si->rgSigners[0].cUnauthAttr || si->cCrlEncoded ||
        (si->cCertEncoded && !si->rgCertEncoded)) {
        SetLastError(E_INVALIDARG);
        return false;
    }
    const CMSG_SIGNER_ENCODE_INFO& signer = si->rgSigners[0];
    const char* oid = signer.HashAlgorithm.pszObjId;
    // The null test comes first because strcmp may not be given a null pointer. An identifier
    // other than these two ends as NTE_BAD_ALGID.
    const char* name = !oid                                       ? nullptr
                       : std::strcmp(oid, szOID_OIWSEC_sha1) == 0 ? "SHA1"
                       : std::strcmp(oid, szOID_RSA_MD5) == 0     ? "MD5"
                                                                  : nullptr;
    if (!name) {
        SetLastError(NTE_BAD_ALGID);
        return false;
    }
    out.md = EVP_MD_fetch(nullptr, name, nullptr);
    if (!out.md) {
        SetLastError(NTE_BAD_ALGID);
        return false;
    }
    EVP_PKEY* key = kv::crypto::provider_key(signer.hCryptProv);
    // provider_key has already set the error, which tells a bad handle from a context without a
    // key, so it is left as it is.
    if (!key) {
        return false;
    }
    // provider_key lends the context's pointer. The extra reference lets the message outlive a
    // release of the provider context.
    EVP_PKEY_up_ref(key);
    out.key = key;
    for (DWORD k = 0; k < si->cCertEncoded; ++k) {
        // d2i_X509 advances the pointer it is given, so it works on a copy and the caller's blob
        // stays unchanged.
        const unsigned char* p = si->rgCertEncoded[k].pbData;
        X509* x = p ? d2i_X509(nullptr, &p, long(si->rgCertEncoded[k].cbData)) : nullptr;
        if (!x) {
            SetLastError(CRYPT_E_ASN1_CORRUPT);
            return false;
        }
        // Stored before the comparison, so that out owns the certificate on the later error
        // returns too.
        out.certs.push_back(x);
        // The signer is the first certificate whose serial number and issuer both match pCertInfo;
        // later ones are only collected. DER stores an integer with its high byte first and
        // CryptoAPI with its low byte first, so a serial with DER content 01 02 is compared as 02
        // 01.
        if (!out.signer) {
            auto serial = integer_content_reversed(X509_get0_serialNumber(x));
            unsigned char* issuer = nullptr;
            // Given a null pointer, i2d_X509_NAME allocates the buffer, which is why it is freed
            // below. A negative length makes the comparison false before it could be cast to
            // size_t.
            int issuer_length = i2d_X509_NAME(X509_get_issuer_name(x), &issuer);
            bool same = issuer_length > 0 &&
                        kv::crypto::integers_equal(serial.data(), serial.size(),
                                                   signer.pCertInfo->SerialNumber.pbData,
                                                   signer.pCertInfo->SerialNumber.cbData) &&
                        kv::crypto::names_equal(issuer, size_t(issuer_length),
                                                signer.pCertInfo->Issuer.pbData,
                                                signer.pCertInfo->Issuer.cbData);
            OPENSSL_free(issuer);
            if (same) {
                out.signer = x;
            }
        }
    }
    if (!out.signer) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return false;
    }
    // Without this check a key from another certificate would produce a signature that the
    // embedded signer certificate cannot verify.
    if (X509_check_private_key(out.signer, out.key) != 1) {
        SetLastError(NTE_BAD_KEYSET);
        return false;
    }
    return true;
}

} // namespace

// Finds the length by building a message of the same shape with zeros for signature and content,
// then measuring its DER. The private key signs nothing here and the content itself is not needed.
// Zero means failure.
DWORD CryptMsgCalculateEncodedLength(DWORD encoding, DWORD flags, DWORD type, const void* info,
                                     LPSTR inner_type, DWORD content_length) {
    (void)encoding;
    if (kv::crypto::injected_failure("CryptMsgCalculateEncodedLength")) {
        return 0;
    }
    if (flags || inner_type) {
        SetLastError(E_INVALIDARG);
        return 0;
    }
    CryptMsgObject parts;
    if (!take_info(type, info, parts)) {
        return 0;
    }
    // The message as it will be, with a signature as long as the key's longest.
    PKCS7* p7 = PKCS7_new();
    DWORD length = 0;
    // The upper bound for a signature by this key: 256 bytes for a 2048-bit RSA key.
    int max_signature = EVP_PKEY_get_size(parts.key);
    if (p7 && max_signature > 0 && PKCS7_set_type(p7, NID_pkcs7_signed) &&
        PKCS7_content_new(p7, NID_pkcs7_data)) {
        PKCS7_SIGNER_INFO* si = PKCS7_add_signature(p7, parts.signer, parts.key, parts.md);
        bool ok = si != nullptr;
        for (X509* x : parts.certs) {
            ok = ok && PKCS7_add_certificate(p7, x);
        }
        // One buffer of zeros serves both the signature and the content, so it takes the larger
        // size: 256 and 1000 give 1000 bytes. The DER length depends on how long these strings
        // are, not on their bytes.
        std::vector<BYTE> zeros(std::max<size_t>(size_t(max_signature), content_length), 0);
        ok = ok && ASN1_STRING_set(si->enc_digest, zeros.data(), max_signature);
        ASN1_OCTET_STRING* data = p7->d.sign->contents->d.data;
        ok = ok && data && ASN1_OCTET_STRING_set(data, zeros.data(), int(content_length));
        // With a null output pointer i2d_PKCS7 only reports the size.
        int n = ok ? i2d_PKCS7(p7, nullptr) : 0;
        length = n > 0 ? DWORD(n) : 0;
    }
    PKCS7_free(p7);
    if (!length) {
        SetLastError(E_INVALIDARG);
    }
    // An imposed length counts only if it is no smaller than the computed one: with 1200 computed,
    // 1500 is returned as stated, while 1000 is passed over. A failed computation stays zero.
    DWORD stated = kv::crypto::stated_encoded_length();
    if (length && stated >= length) {
        return stated;
    }
    // The subtraction must leave something: 1200 less 100 gives 1100, but 1200 less 1200 would be
    // zero, the failure value, so 1200 is returned.
    DWORD less = kv::crypto::encoded_length_understatement();
    return length > less ? length - less : length;
}

HCRYPTMSG CryptMsgOpenToEncode(DWORD encoding, DWORD flags, DWORD type, const void* info,
                               LPSTR inner_type, void* stream_info) {
    (void)encoding;
    if (kv::crypto::injected_failure("CryptMsgOpenToEncode")) {
        return nullptr;
    }
    if (flags || inner_type || stream_info) {
        SetLastError(E_INVALIDARG);
        return nullptr;
    }
    auto* m = new CryptMsgObject;
    if (!take_info(type, info, *m)) {
        // Saved across the delete, so that nothing done during cleanup can replace the reason
        // take_info gave.
        DWORD e = GetLastError();
        delete m;
        SetLastError(e);
        return nullptr;
    }
    return m;
}

// Pieces are appended in call order, and the call with final set signs the whole content in one
// go. Until then nothing is encoded.
BOOL CryptMsgUpdate(HCRYPTMSG message, const BYTE* data, DWORD length, BOOL final) {
    if (!message || message->magic != CryptMsgObject::kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (kv::crypto::injected_failure("CryptMsgUpdate")) {
        return FALSE;
    }
    // Null data is accepted only with zero length, which lets a caller finish with an empty last
    // piece after the content has been passed.
    if (message->finished || (length && !data)) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    message->content.insert(message->content.end(), data, data + length);
    if (!final) {
        return TRUE;
    }
    message->finished = true;
    // PKCS7_PARTIAL leaves the structure open, so that the signer and certificates can be added
    // before PKCS7_final. PKCS7_BINARY keeps line endings in the content from being translated.
    const int pflags = PKCS7_BINARY | PKCS7_NOATTR | PKCS7_PARTIAL;
    PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, pflags);
    // PKCS7_NOCERTS keeps this call from adding the signer's certificate. The loop below adds it
    // with the others, and it would otherwise be in the message twice.
    bool ok = p7 && PKCS7_sign_add_signer(p7, message->signer, message->key, message->md,
                                          PKCS7_NOATTR | PKCS7_NOCERTS) != nullptr;
    for (X509* x : message->certs) {
        ok = ok && PKCS7_add_certificate(p7, x);
    }
    // The BIO reads the content in place, so the vector must not change until PKCS7_final has
    // digested and signed it.
    BIO* in = ok ? BIO_new_mem_buf(message->content.data(), int(message->content.size())) : nullptr;
    ok = in && PKCS7_final(p7, in, PKCS7_BINARY | PKCS7_NOATTR) == 1;
    BIO_free(in);
    unsigned char* der = nullptr;
    int n = ok ? i2d_PKCS7(p7, &der) : 0;
    // A failure in an earlier step leaves n at zero and an encoder failure makes it negative, so
    // this one test covers both.
    if (n > 0) {
        message->encoded.assign(der, der + n);
    }
    OPENSSL_free(der);
    PKCS7_free(p7);
    if (n <= 0) {
        SetLastError(NTE_BAD_KEYSET);
        return FALSE;
    }
    return TRUE;
}

// Follows the Windows size protocol: null data asks for the size, and a short buffer gets
// ERROR_MORE_DATA with the size needed. For a 1300-byte message, a length of 1000 comes back as
// 1300 with FALSE.
BOOL CryptMsgGetParam(HCRYPTMSG message, DWORD param, DWORD index, void* data, DWORD* length) {
    if (!message || message->magic != CryptMsgObject::kMagic || !length) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (kv::crypto::injected_failure("CryptMsgGetParam")) {
        return FALSE;
    }
    if (param != CMSG_CONTENT_PARAM || index != 0 || !message->finished) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    const DWORD need = DWORD(message->encoded.size());
    if (!data) {
        *length = need;
        return TRUE;
    }
    if (*length < need) {
        *length = need;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    std::memcpy(data, message->encoded.data(), need);
    *length = need;
    return TRUE;
}

BOOL CryptMsgClose(HCRYPTMSG message) {
    if (!message) {
        return TRUE;
    }
    if (message->magic != CryptMsgObject::kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An injected failure changes only the result. The object is freed either way, so the handle
    // must not be closed again after FALSE.
    bool fail = kv::crypto::injected_failure("CryptMsgClose");
    message->magic = 0;
    delete message;
    return fail ? FALSE : TRUE;
}

} // namespace kv::win32
