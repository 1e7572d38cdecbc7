// A PKCS#7 SignedData message: one signer, content embedded (the digest of
// the signed document), no signed attributes, the signer's certificate then
// its chain. Failures raise P7SignedException ("P7S-..."); close() raises a
// failure to close, the destructor traces it instead.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/pdf/signing/pki_binary.h"
#include "imaging/pdf/signing/pki_certificate.h"
#include "imaging/pdf/signing/pki_private_key.h"
#include "platform/crypto/win32_crypt.h"

namespace pki {

class P7Signed {
public:
    P7Signed();
    P7Signed(const P7Signed&) = delete;
    P7Signed& operator=(const P7Signed&) = delete;
    ~P7Signed();

    void setSignerCert(const Certificate& in_signercert);
    void setChainCertList(const std::vector<Certificate>& in_chaincertlist);
    // 1 MD2, 2 MD5, 3 SHA-1.
    void setHashAlgorithm(int algorithm) { algorithm_ = algorithm; }
    // The longest encoding the message can take for that content length.
    // With an output buffer the message is opened for encoding.
    uint32_t getSignedDataSize(Binary* out, uint32_t content_length, uint32_t flags);
    void encodeSignedData(const uint8_t* data, uint32_t length, bool final);
    void close();

private:
    void setAttribute();
    void freeAttribute();

    int algorithm_ = 0;
    Certificate signer_;
    std::vector<Certificate> chain_;
    PrivateKey key_;
    kv::win32::HCRYPTMSG message_ = nullptr;
    Binary* out_ = nullptr;
    uint32_t length_ = 0;
    kv::win32::CMSG_SIGNER_ENCODE_INFO signer_info_{};
    kv::win32::CMSG_SIGNED_ENCODE_INFO info_{};
    std::unique_ptr<uint8_t[]> blobs_;
    std::string oid_;
};

} // namespace pki
