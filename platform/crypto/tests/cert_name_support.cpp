/*
 * Turns attribute lists into DER, DER into text and text back into DER, so that tests can hold the
 * text functions against bytes OpenSSL made. Both text directions take two calls: the first,
 * without a buffer, yields the size and the second fills it.
 */
#include "platform/crypto/tests/cert_name_support.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

namespace cert_name_test {

using namespace kv::win32;

std::vector<BYTE> encode(const std::vector<Part>& parts) {
    X509_NAME* n = X509_NAME_new();
    for (const Part& p : parts) {
        ASN1_OBJECT* o = OBJ_txt2obj(p.oid, 1);
        // As the last argument, -1 joins the relative name before it and 0 starts a new one.
        X509_NAME_add_entry_by_OBJ(n, o, p.type, reinterpret_cast<const unsigned char*>(p.value),
                                   -1, -1, p.same_rdn ? -1 : 0);
        ASN1_OBJECT_free(o);
    }
    unsigned char* der = nullptr;
    int len = i2d_X509_NAME(n, &der);
    std::vector<BYTE> out(der, der + len);
    OPENSSL_free(der);
    X509_NAME_free(n);
    return out;
}

std::string text_of(std::vector<BYTE> der, DWORD type) {
    CERT_NAME_BLOB blob{DWORD(der.size()), der.data()};
    DWORD n = CertNameToStrA(kEncoding, &blob, type, nullptr, 0);
    std::string text(n, '\0');
    EXPECT_EQ(CertNameToStrA(kEncoding, &blob, type, text.data(), n), n);
    // The count includes the terminating NUL.
    text.resize(n - 1);
    return text;
}

bool parse(const char* text, DWORD type, std::vector<BYTE>& out, LPCSTR* error) {
    DWORD n = 0;
    if (!CertStrToNameA(kEncoding, text, type, nullptr, nullptr, &n, error)) {
        return false;
    }
    out.resize(n);
    return CertStrToNameA(kEncoding, text, type, nullptr, out.data(), &n, error) != 0;
}

} // namespace cert_name_test
