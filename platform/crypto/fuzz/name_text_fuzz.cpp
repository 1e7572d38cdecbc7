// Name texts, as a signer's issuer text arrives: whatever CertStrToNameA
// accepts must print and read back as the same name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/crypto/win32_crypt.h"

using namespace kv::win32;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Calls CertStrToNameA twice: with no buffer to learn the size, then to fill out. False means the
// text was rejected.
bool encode(const std::string& text, DWORD type, std::vector<BYTE>& out) {
    DWORD n = 0;
    if (!CertStrToNameA(kEncoding, text.c_str(), type, nullptr, nullptr, &n, nullptr)) {
        return false;
    }
    out.resize(n);
    return CertStrToNameA(kEncoding, text.c_str(), type, nullptr, out.data(), &n, nullptr) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // encode passes c_str(), which ends at the first NUL, so the text is cut there too. Without a
    // NUL, find gives npos and substr keeps everything.
    text = text.substr(0, text.find('\0'));
    for (DWORD type :
         {CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, CERT_X500_NAME_STR,
          CERT_OID_NAME_STR | CERT_NAME_STR_ENABLE_T61_UNICODE_FLAG | CERT_NAME_STR_REVERSE_FLAG}) {
        std::vector<BYTE> name;
        if (!encode(text, type, name)) {
            continue;
        }
        CERT_NAME_BLOB blob{DWORD(name.size()), name.data()};
        // The returned size counts the terminating NUL: "CN=a" gives 5, and the resize to n - 1
        // leaves its 4 characters.
        DWORD n = CertNameToStrA(kEncoding, &blob, type, nullptr, 0);
        std::string printed(n, '\0');
        CertNameToStrA(kEncoding, &blob, type, printed.data(), n);
        printed.resize(n - 1);
        std::vector<BYTE> again;
        // A rejected input is merely skipped above, but a rejected printout aborts, because the
        // printer must write only what the parser accepts under the same flags.
        if (!encode(printed, type, again)) {
            std::abort();
        }
        CERT_NAME_BLOB back{DWORD(again.size()), again.data()};
        if (!CertCompareCertificateName(kEncoding, &blob, &back)) {
            std::abort();
        }
    }
    // The bytes as an encoded name too.
    CERT_NAME_BLOB raw{DWORD(size), const_cast<BYTE*>(data)};
    char out[256];
    CertNameToStrA(kEncoding, &raw, CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, out,
                   sizeof out);
    return 0;
}
