// Link checks, revocation-list checks and the decoding of the extensions the
// certificate layer reads.
#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>

#include "platform/crypto/cert_objects.h"
#include "platform/crypto/crypto_control.h"

namespace kv::win32 {

using namespace kv::crypto;

namespace {

// Reads one DER header at p (within end): tag, content start and length.
bool der_header(const BYTE*& p, const BYTE* end, int& tag, size_t& length) {
    // On success p stands at the first content byte. The tag is taken as a single byte and
    // compared whole by the callers.
    if (end - p < 2) {
        return false;
    }
    tag = *p++;
    size_t first = *p++;
    if (first < 0x80) {
        length = first;
    } else {
        size_t count = first & 0x7F;
        // A count of 0 is the indefinite form, which DER does not allow. Up to four length bytes
        // are taken: 82 01 00 gives count 2, then 1, then 256.
        if (count == 0 || count > 4 || size_t(end - p) < count) {
            return false;
        }
        length = 0;
        for (size_t i = 0; i < count; ++i) {
            length = (length << 8) | *p++;
        }
    }
    // Callers index p[0] to p[length - 1] and form p + length without further checks, relying on
    // this.
    return length <= size_t(end - p);
}

// A BIT STRING's content: unused-bit count then the bytes.
bool bit_string(const BYTE* content, size_t length, CRYPT_BIT_BLOB& out) {
    // At most 7 bits of the last byte can be unused, and with no bytes after the count it must be
    // 0.
    if (length == 0 || content[0] > 7 || (length == 1 && content[0] != 0)) {
        return false;
    }
    out.cUnusedBits = content[0];
    out.cbData = DWORD(length - 1);
    // Points into the encoded input. hand_back later moves the bytes behind the structure and
    // redirects the pointer.
    out.pbData = length > 1 ? const_cast<BYTE*>(content + 1) : nullptr;
    return true;
}

// Copies a decoded structure (plus trailing bytes it points into) to the
// caller's buffer under the size protocol.
BOOL hand_back(const void* value, size_t value_size, const BYTE* tail, size_t tail_size,
               BYTE** tail_pointer, void* info, DWORD* info_length) {
    size_t need = value_size + tail_size;
    // Null info is a question for the size only. Otherwise nothing is written to the buffer unless
    // the whole result fits.
    if (!info) {
        *info_length = DWORD(need);
        return TRUE;
    }
    if (*info_length < need) {
        *info_length = DWORD(need);
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    std::memcpy(info, value, value_size);
    // tail_pointer is the address of the pointer member inside `value`. A structure without such a
    // member passes null and is copied as it is.
    if (tail_pointer) {
        BYTE* copy = static_cast<BYTE*>(info) + value_size;
        if (tail_size) {
            std::memcpy(copy, tail, tail_size);
        }
        // The pointer member sits at the same offset in the copy.
        auto offset = reinterpret_cast<const BYTE*>(tail_pointer) - static_cast<const BYTE*>(value);
        BYTE** in_copy = reinterpret_cast<BYTE**>(static_cast<BYTE*>(info) + offset);
        *in_copy = tail_size ? copy : nullptr;
    }
    *info_length = DWORD(need);
    return TRUE;
}

// A type may be a small integer dressed up as a pointer or a real object identifier string. Values
// up to 0xFFFF must not be read as text, so strcmp runs only above that.
bool type_is(LPCSTR type, LPCSTR constant, const char* oid) {
    if (type == constant) {
        return true;
    }
    return reinterpret_cast<uintptr_t>(type) > 0xFFFF && std::strcmp(type, oid) == 0;
}

} // namespace

// TRUE means that the checks were carried out, not that they passed. Each check that passes clears
// its bit in *flags, so the caller must look for bits still set.
BOOL CertVerifySubjectCertificateContext(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer,
                                         DWORD* flags) {
    if (!flags) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    if (injected_failure("CertVerifySubjectCertificateContext")) {
        return FALSE;
    }
    CertObject* s = cert_of(subject);
    if (!s) {
        return FALSE;
    }
    // An unknown bit is refused, since left in place it would look like a check that failed.
    if (*flags & ~(CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG)) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    if (*flags & CERT_STORE_SIGNATURE_FLAG) {
        // The issuer is looked at only for the signature check, so a call for time validity alone
        // may pass null.
        CertObject* i = cert_of(issuer);
        if (!i) {
            return FALSE;
        }
        EVP_PKEY* key = X509_get0_pubkey(i->x509);
        if (key && X509_verify(s->x509, key) == 1) {
            *flags &= ~CERT_STORE_SIGNATURE_FLAG;
        }
    }
    if (*flags & CERT_STORE_TIME_VALIDITY_FLAG) {
        time_t now = std::time(nullptr);
        // X509_cmp_time returns 0 for a time it cannot read. Both comparisons are strict, so such
        // a certificate keeps its bit set and counts as not valid.
        if (X509_cmp_time(X509_get0_notBefore(s->x509), &now) < 0 &&
            X509_cmp_time(X509_get0_notAfter(s->x509), &now) > 0) {
            *flags &= ~CERT_STORE_TIME_VALIDITY_FLAG;
        }
    }
    return TRUE;
}

// Picks the decoder by type and returns the result through hand_back, so the size question works
// for each supported structure. Input is decoded in full even when only the size is asked.
BOOL CryptDecodeObject(DWORD encoding, LPCSTR type, const BYTE* encoded, DWORD length, DWORD flags,
                       void* info, DWORD* info_length) {
    (void)encoding;
    (void)flags;
    if (!encoded || !info_length || !type) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    if (injected_failure("CryptDecodeObject")) {
        return FALSE;
    }
    const BYTE* p = encoded;
    const BYTE* end = encoded + length;
    int tag = 0;
    size_t n = 0;
    if (type_is(type, X509_KEY_USAGE, szOID_KEY_USAGE)) {
        CRYPT_BIT_BLOB bits{};
        // The BIT STRING must fill the input exactly. For 03 02 05 A0 the length is 2, 5 bits are
        // unused, and the result is the single byte A0.
        if (!der_header(p, end, tag, n) || tag != V_ASN1_BIT_STRING || p + n != end ||
            !bit_string(p, n, bits)) {
            SetLastError(CRYPT_E_ASN1_CORRUPT);
            return FALSE;
        }
        return hand_back(&bits, sizeof bits, bits.pbData, bits.cbData, &bits.pbData, info,
                         info_length);
    }
    if (type_is(type, X509_BASIC_CONSTRAINTS2, szOID_BASIC_CONSTRAINTS2)) {
        const unsigned char* q = encoded;
        BASIC_CONSTRAINTS* bc = d2i_BASIC_CONSTRAINTS(nullptr, &q, long(length));
        // Bytes left over after the structure count as corrupt. The free call accepts null, so one
        // path serves both failures.
        if (!bc || q != end) {
            BASIC_CONSTRAINTS_free(bc);
            SetLastError(CRYPT_E_ASN1_CORRUPT);
            return FALSE;
        }
        CERT_BASIC_CONSTRAINTS2_INFO out{};
        out.fCA = bc->ca ? TRUE : FALSE;
        long path = bc->pathlen ? ASN1_INTEGER_get(bc->pathlen) : -1;
        out.fPathLenConstraint = bc->pathlen ? TRUE : FALSE;
        // ASN1_INTEGER_get gives -1 for a number too large for a long. That and negative values
        // become 0, the strictest limit, while the constraint flag stays set.
        out.dwPathLenConstraint = path < 0 ? 0 : DWORD(path);
        BASIC_CONSTRAINTS_free(bc);
        return hand_back(&out, sizeof out, nullptr, 0, nullptr, info, info_length);
    }
    if (type_is(type, X509_BASIC_CONSTRAINTS, szOID_BASIC_CONSTRAINTS)) {
        // SEQUENCE { subjectType BIT STRING, pathLenConstraint INTEGER OPTIONAL,
        //            subtreesConstraint SEQUENCE OF Name OPTIONAL }
        CERT_BASIC_CONSTRAINTS_INFO out{};
        if (!der_header(p, end, tag, n) || tag != 0x30 || p + n != end) {
            SetLastError(CRYPT_E_ASN1_CORRUPT);
            return FALSE;
        }
        const BYTE* seq_end = p + n;
        if (!der_header(p, seq_end, tag, n) || tag != V_ASN1_BIT_STRING ||
            !bit_string(p, n, out.SubjectType)) {
            SetLastError(CRYPT_E_ASN1_CORRUPT);
            return FALSE;
        }
        p += n;
        // The path length is optional; without it fPathLenConstraint keeps the FALSE it got from
        // the zeroed structure.
        if (p < seq_end) {
            const BYTE* at = p;
            if (!der_header(p, seq_end, tag, n)) {
                SetLastError(CRYPT_E_ASN1_CORRUPT);
                return FALSE;
            }
            if (tag == V_ASN1_INTEGER) {
                // Takes non-negative numbers of at most four content bytes. A set top bit would
                // mean a negative value, so 128 arrives as 00 80 and the loop yields 0, then 128.
                if (n == 0 || n > 4 || (p[0] & 0x80)) {
                    SetLastError(CRYPT_E_ASN1_CORRUPT);
                    return FALSE;
                }
                DWORD v = 0;
                for (size_t k = 0; k < n; ++k) {
                    v = (v << 8) | p[k];
                }
                out.fPathLenConstraint = TRUE;
                out.dwPathLenConstraint = v;
                p += n;
            } else {
                p = at;
            }
        }
        // Subtree constraints are not used by any caller; they are skipped.
        return hand_back(&out, sizeof out, out.SubjectType.pbData, out.SubjectType.cbData,
                         &out.SubjectType.pbData, info, info_length);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

// Returns -1 before the list's validity, 0 within it and 1 after it; both end points count as
// valid. A null time means the present moment, and a null list is treated as expired.
LONG CertVerifyCRLTimeValidity(const FILETIME* time, PCRL_INFO crl) {
    if (!crl) {
        return 1;
    }
    int64_t now = time ? unix_from_filetime(*time) : int64_t(std::time(nullptr));
    int64_t this_update = unix_from_filetime(crl->ThisUpdate);
    // A NextUpdate of all zero bits means that the list names no next update, so it does not
    // expire here.
    bool has_next = crl->NextUpdate.dwLowDateTime || crl->NextUpdate.dwHighDateTime;
    if (now < this_update) {
        return -1;
    }
    if (has_next && now > unix_from_filetime(crl->NextUpdate)) {
        return 1;
    }
    return 0;
}

// TRUE means that the serial number was found in none of the lists. Issuer, dates and signature
// are not looked at, so the lists must be ones already matched to the certificate's issuer.
BOOL CertVerifyCRLRevocation(DWORD encoding, PCERT_INFO certificate, DWORD count,
                             PCRL_INFO lists[]) {
    (void)encoding;
    if (!certificate || (count && !lists)) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    for (DWORD k = 0; k < count; ++k) {
        const CRL_INFO* crl = lists[k];
        if (!crl) {
            continue;
        }
        for (DWORD e = 0; e < crl->cCRLEntry; ++e) {
            // Compares values rather than raw bytes, so the two blobs need not have the same
            // length.
            if (CertCompareIntegerBlob(&crl->rgCRLEntry[e].SerialNumber,
                                       &certificate->SerialNumber)) {
                // Sets this result apart from the bad-argument case, which returns FALSE as well.
                SetLastError(CRYPT_E_REVOKED);
                return FALSE;
            }
        }
    }
    return TRUE;
}

} // namespace kv::win32
