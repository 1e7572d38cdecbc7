// Names built with OpenSSL, printed by CertNameToStrA and read back by
// CertStrToNameA: what the name tests share.
#pragma once

#include <string>
#include <vector>

#include "platform/crypto/win32_crypt.h"

namespace cert_name_test {

using kv::win32::BYTE;
using kv::win32::DWORD;
using kv::win32::LPCSTR;

inline constexpr DWORD kEncoding = kv::win32::X509_ASN_ENCODING | kv::win32::PKCS_7_ASN_ENCODING;
inline constexpr DWORD kX500Reverse =
    kv::win32::CERT_X500_NAME_STR | kv::win32::CERT_NAME_STR_REVERSE_FLAG;

struct Part {
    const char* oid;
    int type; // V_ASN1_* or MBSTRING_UTF8
    const char* value;
    bool same_rdn = false; // joins the relative name before it
};

// The DER of a name of these attributes, most significant first.
std::vector<BYTE> encode(const std::vector<Part>& parts);
// The name as text of a CERT_*_NAME_STR type.
std::string text_of(std::vector<BYTE> der, DWORD type);
// CertStrToNameA's DER of the text; false when it refuses the text.
bool parse(const char* text, DWORD type, std::vector<BYTE>& out, LPCSTR* error = nullptr);

} // namespace cert_name_test
