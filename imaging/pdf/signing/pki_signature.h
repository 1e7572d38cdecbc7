// The signature engine of a signed PDF: initialise with the signer's issuer
// and serial texts, feed the covered bytes, sign. It finds the certificate
// with its key in "MY", collects its chain, digests with SHA-1 and wraps the
// digest in a PKCS#7 SignedData. No exception leaves it: failures become a
// message and a false (or -1) result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_binary.h"

namespace pki {
class P7Signed;
class Hash;
} // namespace pki

class PkiSignature {
public:
    virtual ~PkiSignature() = default;
    // With `size`: only the length the signature may take.
    bool init_sign(const std::string& issuer, const std::string& serial, int* size);
    bool update(std::span<const uint8_t> data);
    // The signature's length, or -1.
    int sign(std::vector<uint8_t>& out);
    std::string getMessage() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    virtual void release() = 0;

protected:
    virtual bool engine_init_sign(const std::string& issuer, const std::string& serial,
                                  int* size) = 0;
    virtual bool engine_update(std::span<const uint8_t> data) = 0;
    virtual int engine_sign(std::vector<uint8_t>& out) = 0;

    int status_ = 0;
    std::string message_ = "PkiSignature::STATUS_UNKNOWN";
};

class PkiSignatureCAPI : public PkiSignature {
public:
    // The name encoded from its text, relative names listed last first.
    bool convert_issuer(const std::string& issuer, pki::Binary& out);
    // Hexadecimal pairs, most significant first, into bytes least
    // significant first; a trailing odd digit is ignored.
    bool convert_serial(const std::string& serial, pki::Binary& out);
};

class PkiSignaturePKCS7_CI : public PkiSignatureCAPI {
public:
    // Null when any part cannot be made.
    static PkiSignaturePKCS7_CI* create();
    void release() override;

protected:
    bool engine_init_sign(const std::string& issuer, const std::string& serial, int* size) override;
    bool engine_update(std::span<const uint8_t> data) override;
    int engine_sign(std::vector<uint8_t>& out) override;

private:
    PkiSignaturePKCS7_CI(pki::Binary* output, pki::P7Signed* builder, pki::Hash* digest);
    ~PkiSignaturePKCS7_CI() override;

    pki::P7Signed* builder_;
    pki::Hash* digest_;
    pki::Binary* output_;
    int signature_size_ = 0;
};
