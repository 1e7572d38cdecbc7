/*
 * Wraps one certificate context that the object owns and frees. Constructors and copy assignment
 * build a new context from encoded bytes, while moves hand the pointer over and leave the source
 * empty. The getters first go through requireContent, then read the decoded fields of the context
 * or ask the API for text. Failures are thrown as CertificateException with an identifier made of
 * a method number and a site number.
 */
#include "imaging/pdf/signing/pki_certificate.h"

#include <cstring>
#include <new>

#include "imaging/pdf/signing/pki_error.h"

namespace pki {

using namespace kv::win32;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Only the encoded bytes go into the copy. Properties attached to the source context, such as its
// key provider information, stay behind.
PCCERT_CONTEXT copy_of(PCCERT_CONTEXT source) {
    return CertCreateCertificateContext(kEncoding, source->pbCertEncoded, source->cbCertEncoded);
}

struct MethodName {
    int number;
    const char* name;
};

// Method numbers of the identifiers: getIssuer 09, getIssuerBinary 10,
// getIssuerCN 11, getSerial 12, getSerialBinary 13, getSubject 14,
// getSubjectCN 16, getValidity 17.
const char* method_name(int method) {
    static const MethodName kNames[] = {
        {9, "getIssuer"},        {10, "getIssuerBinary"}, {11, "getIssuerCN"},  {12, "getSerial"},
        {13, "getSerialBinary"}, {14, "getSubject"},      {16, "getSubjectCN"}, {17, "getValidity"},
    };
    for (const auto& n : kNames) {
        if (n.number == method) {
            return n.name;
        }
    }
    // A number missing from the table, such as 15, gives an empty name in the error text.
    return "";
}

// Two digits each: method 9, site 1 gives "CERT-0901".
std::string identifier(int method, int site) {
    char id[16];
    std::snprintf(id, sizeof id, "CERT-%02d%02d", method, site);
    return id;
}

} // namespace

Certificate::Certificate(const PCCERT_CONTEXT& in_pccert_context) {
    // Tested first because copy_of reads through the pointer.
    if (!in_pccert_context) {
        throw CertificateException(2, "CERT-0201", "constructor:if(in_pccert_context == NULL)", 0);
    }
    context_ = copy_of(in_pccert_context);
    if (!context_) {
        throw CertificateException(1, "CERT-0202", "constructor:CertCreateCertificateContext",
                                   GetLastError());
    }
}

Certificate::Certificate(const uint8_t* bytes, const uint32_t& length) {
    context_ = CertCreateCertificateContext(kEncoding, bytes, length);
    if (!context_) {
        throw CertificateException(1, "CERT-0401", "constructor:CertCreateCertificateContext",
                                   GetLastError());
    }
}

// Copying an empty certificate throws, so a container that copies certificates can throw
// CertificateException as well; the chain code catches it around push_back for this reason.
Certificate::Certificate(const Certificate& in_certificate) {
    if (in_certificate.isEmpty()) {
        throw CertificateException(2, "CERT-0601",
                                   "copyConstructor:if(in_certificate.isEmpty() == TRUE)", 0);
    }
    context_ = copy_of(in_certificate.context_);
    if (!context_) {
        throw CertificateException(1, "CERT-0602", "copyConstructor:CertCreateCertificateContext",
                                   GetLastError());
    }
}

Certificate& Certificate::operator=(const Certificate& other) {
    // Without this test, self-assignment would free the context it is about to copy.
    if (this == &other) {
        return *this;
    }
    if (context_) {
        CertFreeCertificateContext(context_);
        // Cleared before the copy is tried, so that a throw leaves an empty object and the
        // destructor does not free the old context twice.
        context_ = nullptr;
    }
    if (other.isEmpty()) {
        return *this;
    }
    context_ = copy_of(other.context_);
    if (!context_) {
        throw CertificateException(1, "CERT-0701", "operator=:CertCreateCertificateContext",
                                   GetLastError());
    }
    return *this;
}

Certificate& Certificate::operator=(Certificate&& other) noexcept {
    if (this != &other) {
        if (context_) {
            CertFreeCertificateContext(context_);
        }
        context_ = other.context_;
        // The source must let go of the context, or both destructors would free it.
        other.context_ = nullptr;
    }
    return *this;
}

Certificate::~Certificate() {
    if (context_) {
        CertFreeCertificateContext(context_);
    }
}

bool Certificate::compare(const Certificate& other) const {
    if (isEmpty() || other.isEmpty()) {
        // Handled apart because the comparison below reads through both contexts.
        return isEmpty() && other.isEmpty();
    }
    return CertCompareCertificate(kEncoding, context_->pCertInfo, other.context_->pCertInfo) != 0;
}

// Guards the getters against a null context. The method number serves only the error: 9 on an
// empty object throws code 2 with "CERT-0901" and a text that starts with "getIssuer".
void Certificate::requireContent(int method) const {
    if (isEmpty()) {
        throw CertificateException(2, identifier(method, 1),
                                   std::string(method_name(method)) + ":if(isEmpty() == TRUE)", 0);
    }
}

// Asks for the size with a null buffer, allocates that much, then calls again to fill it. Both
// calls need the same type flags, or the size would not fit the text.
std::string Certificate::nameText(bool issuer, int method) const {
    requireContent(method);
    const CERT_NAME_BLOB* name =
        issuer ? &context_->pCertInfo->Issuer : &context_->pCertInfo->Subject;
    // The reverse flag turns the order of the name parts round: a name stored as C=DE, CN=A reads
    // "CN=A, C=DE".
    const DWORD type = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    DWORD size = CertNameToStrA(kEncoding, name, type, nullptr, 0);
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = newBytes(size);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes code 3, with the wanted size as the detail value.
        throw CertificateException(3, identifier(method, 2),
                                   std::string(method_name(method)) + ":new", size);
    }
    char* text = reinterpret_cast<char*>(buffer.get());
    CertNameToStrA(kEncoding, name, type, text, size);
    // The size counts the terminating zero; strnlen drops it and does not read past the buffer.
    return std::string(text, strnlen(text, size));
}

std::string Certificate::displayName(bool issuer, int method) const {
    requireContent(method);
    const DWORD flags = issuer ? CERT_NAME_ISSUER_FLAG : 0;
    // The simple display type prefers the common name but takes another name attribute when there
    // is none, so the result need not be a common name. The size is asked first, as in nameText.
    DWORD size =
        CertGetNameStringA(context_, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = newBytes(size);
    } catch (const std::bad_alloc&) {
        throw CertificateException(3, identifier(method, 2),
                                   std::string(method_name(method)) + ":new", size);
    }
    char* text = reinterpret_cast<char*>(buffer.get());
    CertGetNameStringA(context_, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, text, size);
    return std::string(text, strnlen(text, size));
}

std::string Certificate::getIssuer() const {
    return nameText(true, 9);
}
std::string Certificate::getSubject() const {
    return nameText(false, 14);
}
std::string Certificate::getIssuerCN() const {
    return displayName(true, 11);
}
std::string Certificate::getSubjectCN() const {
    return displayName(false, 16);
}

Binary Certificate::getIssuerBinary() const {
    requireContent(10);
    Binary out;
    // The name stays in its encoded form, which is what the store searches by name compare
    // against.
    out.assign(context_->pCertInfo->Issuer.pbData, int32_t(context_->pCertInfo->Issuer.cbData));
    return out;
}

Binary Certificate::getSerialBinary() const {
    requireContent(13);
    Binary out;
    out.assign(context_->pCertInfo->SerialNumber.pbData,
               int32_t(context_->pCertInfo->SerialNumber.cbData));
    return out;
}

std::string Certificate::getSerial() const {
    requireContent(12);
    // Each byte goes in front of the text, low digit first and then high digit. Bytes 34 12 give
    // "34", then "1234". Leading zeros stay, so a single byte 05 gives "05".
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const CRYPT_INTEGER_BLOB& s = context_->pCertInfo->SerialNumber;
    for (DWORD i = 0; i < s.cbData; ++i) {
        text.insert(text.begin(), kDigits[s.pbData[i] & 15]);
        text.insert(text.begin(), kDigits[s.pbData[i] >> 4]);
    }
    return text;
}

void Certificate::getValidity(uint64_t& notBefore, uint64_t& notAfter) const {
    requireContent(17);
    const CERT_INFO* i = context_->pCertInfo;
    // Joins the two halves of a FILETIME, which counts 100-nanosecond steps since 1601. The cast
    // comes before the shift because a 32-bit value cannot be shifted by 32. High 1 and low 5 give
    // 4294967301.
    notBefore = (uint64_t(i->NotBefore.dwHighDateTime) << 32) | i->NotBefore.dwLowDateTime;
    notAfter = (uint64_t(i->NotAfter.dwHighDateTime) << 32) | i->NotAfter.dwLowDateTime;
}

} // namespace pki
