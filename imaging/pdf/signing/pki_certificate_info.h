// The record of one certificate that the signer check judges: its identity
// as texts and the verdict of its verification, with a status, a reason code
// and the verdict in words (Japanese, UTF-8). No pki exception leaves it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_certificate.h"
#include "platform/registry/win32_registry.h"

namespace pki {

class CertificateInfo {
public:
    // Status: 3 not yet verified, 0 usable, 1 not usable, 2 usable with a warning.
    CertificateInfo();
    CertificateInfo(const CertificateInfo& other);
    CertificateInfo& operator=(const CertificateInfo& other);
    ~CertificateInfo();

    int setCertificate(const uint8_t* bytes, const uint32_t& length);
    int fillFromCertificate();
    // Revocation mode: 1 none, 2 check but accept when impossible, 3 check
    // and require. Source: 1 local revocation lists, other the network.
    // 1 when a verdict was recorded.
    int verify(const int& revocation_mode, const int& revocation_source);
    void setVerdict(int verdict, int revocation_index);

    int getStatus() const { return status_; }
    const std::string& getIssuer() const { return issuer_; }
    const std::string& getSerial() const { return serial_; }
    const std::string& getIssuerName() const { return issuer_name_; }
    const std::string& getSubject() const { return subject_; }
    const std::string& getSubjectName() const { return subject_name_; }
    const std::string& getRevocationText() const { return revocation_text_; }
    const std::string& getVerdictText() const { return verdict_text_; }
    const std::string& getReasonText() const { return reason_text_; }
    const Certificate& getCertificate() const { return *certificate_; }
    void setChainCertificate(const Certificate& c) { *certificate_ = c; }

    int reasonCode = 0;

private:
    void copyFields(const CertificateInfo& other);

    std::string issuer_;
    std::string issuer_name_;
    std::string serial_;
    std::string subject_;
    std::string subject_name_;
    int status_ = 3;
    std::string revocation_text_;
    std::string verdict_text_;
    std::string reason_text_;
    int revocation_source_ = 0;
    int revocation_mode_ = 0;
    std::unique_ptr<Certificate> certificate_;
};

// Whether the user holds a certificate's private key, and its chain.
class CertificateManager {
public:
    int hasPrivateKey(const CertificateInfo& record, int& found);
    int buildChain(const CertificateInfo& record, std::vector<CertificateInfo>& chain, int& found);
};

// Whether signing may proceed here: OpenSSL 3.0 or later, and a provider
// with SHA-1 and RSA.
class Configuration {
public:
    int checkEnvironment();
    int checkProvider();
    int openKey(kv::win32::HKEY root, const std::string& sub_key, kv::win32::HKEY& key);
    int readValue(kv::win32::HKEY key, const std::string& key_name, const std::string& value_name,
                  const uint32_t& expected_type, std::vector<uint8_t>& out);
    void closeKey(kv::win32::HKEY key);
};

} // namespace pki
