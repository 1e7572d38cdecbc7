/*
 * Fills and judges the record of one certificate. setCertificate parses the bytes,
 * fillFromCertificate reads the identity texts from the result, and verify has CertificateManager
 * build the chain, hands it to CertificateVerification and lets setVerdict turn the number it gets
 * back into status, reason code and texts. A return of 1 or 0 from these steps tells whether the
 * step ran, not whether the certificate is good; that answer is in the status or in found.
 * Configuration stands apart and probes the crypto library, the provider and registry values.
 */
#include "imaging/pdf/signing/pki_certificate_info.h"

#include <cstdio>

#include "imaging/pdf/signing/pki_certificate_db.h"
#include "imaging/pdf/signing/pki_certificate_verification.h"
#include "imaging/pdf/signing/pki_error.h"
#include "platform/crypto/crypto_control.h"

namespace pki {

using namespace kv::win32;

namespace {

// kUsable and kNotUsable become the verdict text, the kMode texts the revocation text, and the
// others the reason text.
const char kUsable[] = "この証明書は使用できます。";
const char kNotUsable[] = "この証明書は使用できません。";
const char kNoAuthority[] = "証明機関の証明書が見つかりません。";
const char kOutsideValidity[] = "証明書の有効期間外です。";
const char kRevoked[] = "証明書が失効しています。";
const char kIntermediateRevoked[] = "中間証明書が失効しています。";
const char kInvalid[] = "証明書が不正です。";
const char kNotForSigning[] = "この証明書は文書の署名目的に使用できません。";
const char kNoRevocationCheck[] = "証明書の失効確認ができません。";
const char kModeNone[] = "証明書の失効確認なし ";
const char kModeOffline[] = "証明書の失効確認あり(オフライン)";
const char kModeOnline[] = "証明書の失効確認あり(オンライン)";

// Pads to eight digits, so error 5 reads 0x00000005.
std::string hex_number(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", unsigned(v));
    return text;
}

} // namespace

// The certificate is allocated even when empty, because getCertificate dereferences the pointer
// without a check.
CertificateInfo::CertificateInfo() : certificate_(std::make_unique<Certificate>()) {}

// Leaves out certificate_, whose copying can throw; the copy constructor and the assignment each
// do that part under their own error code.
void CertificateInfo::copyFields(const CertificateInfo& other) {
    issuer_ = other.issuer_;
    issuer_name_ = other.issuer_name_;
    serial_ = other.serial_;
    subject_ = other.subject_;
    subject_name_ = other.subject_name_;
    status_ = other.status_;
    revocation_text_ = other.revocation_text_;
    verdict_text_ = other.verdict_text_;
    reason_text_ = other.reason_text_;
    revocation_source_ = other.revocation_source_;
    revocation_mode_ = other.revocation_mode_;
    reasonCode = other.reasonCode;
}

CertificateInfo::CertificateInfo(const CertificateInfo& other)
    : certificate_(std::make_unique<Certificate>()) {
    // The plain fields come first, so a failure with the certificate is traced and still leaves
    // the texts and the verdict copied.
    copyFields(other);
    try {
        if (!other.certificate_->isEmpty()) {
            *certificate_ = Certificate(*other.certificate_);
        }
    } catch (const CertificateException& e) {
        traceError(statusText("CERT-0201", e));
    }
}

CertificateInfo& CertificateInfo::operator=(const CertificateInfo& other) {
    if (this == &other) {
        return *this;
    }
    copyFields(other);
    try {
        *certificate_ = *other.certificate_;
    } catch (const CertificateException& e) {
        traceError(statusText("CERT-0301", e));
    }
    return *this;
}

CertificateInfo::~CertificateInfo() = default;

int CertificateInfo::setCertificate(const uint8_t* bytes, const uint32_t& length) {
    try {
        Binary copy;
        copy.assign(bytes, int32_t(length));
        const uint32_t n = uint32_t(copy.length);
        *certificate_ = Certificate(copy.data, n);
        return 1;
    } catch (const CertificateException& e) {
        traceError(statusText("CERT-2101", e));
        return 0;
    }
}

// The fields are assigned one after another, so when getSerial throws, both issuer fields are
// already new while the serial and the subject keep their former values.
int CertificateInfo::fillFromCertificate() {
    try {
        issuer_ = certificate_->getIssuer();
        issuer_name_ = certificate_->getIssuerCN();
        serial_ = certificate_->getSerial();
        subject_ = certificate_->getSubject();
        subject_name_ = certificate_->getSubjectCN();
        return 1;
    } catch (const CertificateException& e) {
        traceError(statusText("CERT-1301", e));
        return 0;
    }
}

int CertificateInfo::verify(const int& revocation_mode, const int& revocation_source) {
    // Zero means the mode was not set; the record stays as it was. A zero source further down also
    // gives 0, but by then the mode has been stored.
    if (revocation_mode == 0) {
        return 0;
    }
    revocation_mode_ = revocation_mode;
    if (revocation_source == 0) {
        return 0;
    }
    revocation_source_ = revocation_source;
    std::vector<CertificateInfo> chain;
    int found = 0;
    if (!CertificateManager().buildChain(*this, chain, found)) {
        return 0;
    }
    // Without a chain to a root there is nothing to verify. That is still a verdict, 1 for the
    // missing authority, so the call counts as done.
    if (!found) {
        setVerdict(1, 0);
        return 1;
    }
    // The chain runs from the subject to the root. The root is taken off here, so the verification
    // gets the subject first and the intermediates after it.
    chain.pop_back();
    CertificateVerification front;
    int verdict = 0, index = 0, ok = 0;
    // Mode 1 goes first and ignores the source. It has no revocation position to report, so index
    // stays 0.
    if (revocation_mode_ == 1) {
        ok = front.verifyChain(chain, 1, verdict);
    } else if (revocation_source_ == 1) {
        ok = front.verifyWithLocal(chain, 1, verdict, index);
    } else {
        ok = front.verifyWithNetwork(chain, 1, verdict, index);
    }
    // No verdict was reached, so the status keeps its earlier value, 3 for a fresh record.
    if (!ok) {
        return 0;
    }
    setVerdict(verdict, index);
    return 1;
}

// Reads revocation_mode_ and revocation_source_, which verify stores beforehand. revocation_index
// is the position in the chain and matters for verdict 4 alone.
void CertificateInfo::setVerdict(int verdict, int revocation_index) {
    // Starts from not usable, so a verdict the switch does not know can't pass as usable.
    status_ = 1;
    verdict_text_.clear();
    reason_text_.clear();
    revocation_text_ = revocation_mode_ == 1     ? kModeNone
                       : revocation_source_ == 1 ? kModeOffline
                                                 : kModeOnline;
    auto set = [&](int status, const char* verdict_text, const char* reason, int code) {
        status_ = status;
        verdict_text_ = verdict_text;
        reason_text_ = reason;
        reasonCode = code;
    };
    switch (verdict) {
    case 0:
        set(0, kUsable, "", 1);
        break;
    case 1:
        set(1, kNotUsable, kNoAuthority, 2);
        break;
    case 3:
        set(1, kNotUsable, kOutsideValidity, 4);
        break;
    case 4:
        // Position 0 is the certificate itself, any other an intermediate: verdict 4 at index 0
        // gives code 5, at index 1 code 8.
        if (revocation_index == 0) {
            set(1, kNotUsable, kRevoked, 5);
        } else {
            set(1, kNotUsable, kIntermediateRevoked, 8);
        }
        break;
    case 5:
        set(1, kNotUsable, kInvalid, 6);
        break;
    case 8:
        set(1, kNotUsable, kNotForSigning, 7);
        break;
    // These verdicts all count as revocation that could not be checked. Mode 2 accepts them with a
    // warning, the other modes refuse: verdict 2 gives status 2 in mode 2 but status 1 in mode 3,
    // both with code 3, so the code alone does not tell them apart.
    case 2:
    case 6:
    case 7:
    case 9:
    case 10:
        if (revocation_mode_ == 2) {
            set(2, kUsable, kNoRevocationCheck, 3);
        } else {
            set(1, kNotUsable, kNoRevocationCheck, 3);
        }
        break;
    default:
        verdict_text_ = kNotUsable;
        break;
    }
}

// Looks the certificate up by issuer and serial in the user's own store. The lookup returns 0 for
// a hit, which is turned round into found = 1; on an exception found is left untouched.
int CertificateManager::hasPrivateKey(const CertificateInfo& record, int& found) {
    try {
        Binary issuer = record.getCertificate().getIssuerBinary();
        Binary serial = record.getCertificate().getSerialBinary();
        Certificate mine;
        found = CertificateDB().getCertificateFromMY(issuer, serial, mine) == 0 ? 1 : 0;
        return 1;
    } catch (const CertificateException& e) {
        traceError(statusText("CMGR-0201", e));
    } catch (const CertificateDBException& e) {
        traceError(statusText("CMGR-0202", e));
    }
    return 0;
}

int CertificateManager::buildChain(const CertificateInfo& record,
                                   std::vector<CertificateInfo>& chain, int& found) {
    try {
        chain.clear();
        Certificate subject(record.getCertificate());
        std::vector<Certificate> certificates;
        // A result of 1 means no chain to a root. This is an answer, not a failure, so the call
        // returns 1 with found = 0 and an empty chain.
        if (CertificateDB().getChainCertList(subject, certificates) == 1) {
            found = 0;
            return 1;
        }
        for (const Certificate& c : certificates) {
            // Only the certificate is set; the texts stay empty and the status stays 3, as the
            // verification reads nothing but the certificate.
            CertificateInfo r;
            r.setChainCertificate(c);
            chain.push_back(r);
        }
        found = 1;
        return 1;
    } catch (const CertificateException& e) {
        traceError(statusText("CMGR-0701", e));
    } catch (const CertificateDBException& e) {
        traceError(statusText("CMGR-0702", e));
    }
    return 0;
}

int Configuration::checkEnvironment() {
    kv::crypto::LibraryVersion v = kv::crypto::library_version();
    // An older library ends the check before the provider is tried.
    if (v.major < 3) {
        return 0;
    }
    return checkProvider();
}

int Configuration::checkProvider() {
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for a temporary context without a stored key container, so the
    // probe neither needs nor creates keys for the user.
    if (!CryptAcquireContextA(&provider, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT)) {
        traceError("ErrorID = CONF-4701\r\nMessage = " + hex_number(GetLastError()));
        return 0;
    }
    // A failed release is traced only, since acquiring the provider has already answered the
    // question.
    if (!CryptReleaseContext(provider, 0)) {
        traceError("ErrorID = CONF-4702\r\nMessage = " + hex_number(GetLastError()));
    }
    return 1;
}

// Opens for reading values only. After a return of 1 the caller owns the key and has to pass it to
// closeKey.
int Configuration::openKey(HKEY root, const std::string& sub_key, HKEY& key) {
    if (RegOpenKeyExA(root, sub_key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        traceError("ErrorID = CONF-1301\r\nKeyName = " + sub_key);
        return 0;
    }
    return 1;
}

int Configuration::readValue(HKEY key, const std::string& key_name, const std::string& value_name,
                             const uint32_t& expected_type, std::vector<uint8_t>& out) {
    DWORD type = 0, size = 0;
    const std::string where = "\r\nKeyName = " + key_name + "\r\nName    = " + value_name;
    // The first query passes no buffer and fetches the type and size, so the type is checked
    // before anything is read. A value of another type gives 0 without a trace and leaves out
    // unchanged.
    if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
        traceError("ErrorID = CONF-1401" + where);
        return 0;
    }
    if (type != expected_type) {
        return 0;
    }
    out.assign(size, 0);
    if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type, out.data(), &size) !=
        ERROR_SUCCESS) {
        traceError("ErrorID = CONF-1402" + where);
        return 0;
    }
    // The second query writes back the bytes it really stored. If the value shrank from 10 to 8
    // bytes in between, the two spare zeros are cut off here; if it grew, the query fails instead.
    out.resize(size);
    return 1;
}

void Configuration::closeKey(HKEY key) {
    RegCloseKey(key);
}

} // namespace pki
