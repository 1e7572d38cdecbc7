/*
 * Turns the results of CertificateVerifier into the verdicts that CertificateInfo records. Each of
 * the three entry points first passes the key usage gate on the front certificate, the network one
 * through its local run, and then verifies the chain without revocation, with local lists or with
 * the network. The two revocation paths send their result through tolerate, which decides whether
 * a missing list may be overlooked. A return of 1 means verdict is set; 0 means none was reached,
 * with pki exceptions traced.
 */
#include "imaging/pdf/signing/pki_certificate_verification.h"

#include <algorithm>
#include <cstring>

#include "imaging/pdf/signing/pki_certificate_verifier.h"
#include "imaging/pdf/signing/pki_error.h"

namespace pki {

using namespace kv::win32;

namespace {

// Verdict of a verifier result; -1 for none.
int verdict_of(int result) {
    // Results 0 to 7 keep their number, while 8 becomes 9 and 9 becomes 10. This leaves verdict 8
    // free for checkKeyUsage, which uses it for a certificate not meant for signing.
    static const int kVerdicts[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10};
    return result >= 0 && result <= 9 ? kVerdicts[result] : -1;
}

std::vector<Certificate> certificates_of(const std::vector<CertificateInfo>& records) {
    std::vector<Certificate> chain;
    chain.reserve(records.size());
    for (const CertificateInfo& r : records) {
        chain.push_back(r.getCertificate());
    }
    return chain;
}

// The tolerance for missing revocation lists: a list missing for the issuer
// of the certificate itself keeps result 2; missing higher up, it is
// tolerated as long as the rest of the chain shows no other fault.
template <typename Run> int tolerate(int r, std::vector<Certificate> chain, int& index, Run run) {
    if (r != 2) {
        return r;
    }
    const int first = index;
    int b = index;
    int dropped = 0;
    int last = 2;
    for (;;) {
        // Cuts off everything up to and including the certificate whose list was missing, and
        // counts it. The cap keeps a position beyond the end from erasing too much.
        dropped += b + 1;
        chain.erase(chain.begin(), chain.begin() + std::min<size_t>(size_t(b) + 1, chain.size()));
        if (chain.empty()) {
            break;
        }
        int next_index = 0;
        last = run(chain, next_index);
        b = next_index;
        if (last != 2) {
            break;
        }
    }
    // A definite fault higher up outweighs the missing list. Its position counts from the
    // shortened chain, so the dropped ones are added: of four certificates with index 1, two are
    // dropped, and a revocation at position 0 of the rest is reported as index 2.
    if (last != 0 && last != 2) {
        index = b + dropped;
        return last;
    }
    // Nothing worse was found, so the first gap decides: at index 1 the result becomes 0, at index
    // 0 it stays 2.
    index = first;
    return first != 0 ? 0 : 2;
}

} // namespace

// Returns 0 when the certificate is empty or its extension can't be decoded; otherwise 1, with
// verdict 0 or 8.
int CertificateVerification::checkKeyUsage(const CertificateInfo& record, int key_use,
                                           int& verdict) {
    {
        const Certificate& c = record.getCertificate();
        if (c.isEmpty()) {
            return 0;
        }
        const CERT_INFO* info = c.getContext()->pCertInfo;
        const CERT_EXTENSION* usage = nullptr;
        for (DWORD i = 0; i < info->cExtension; ++i) {
            if (std::strcmp(info->rgExtension[i].pszObjId, szOID_KEY_USAGE) == 0) {
                usage = &info->rgExtension[i];
                break;
            }
        }
        // A certificate without the extension is not restricted in its use, so it passes.
        if (!usage) {
            verdict = 0;
            return 1;
        }
        const DWORD encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
        DWORD size = 0;
        // The first call only asks for the size, the second decodes. With the no-copy flag the
        // result may point into the encoded extension, so the record must outlive bits.
        if (!CryptDecodeObject(encoding, szOID_KEY_USAGE, usage->Value.pbData, usage->Value.cbData,
                               CRYPT_DECODE_NOCOPY_FLAG, nullptr, &size)) {
            return 0;
        }
        std::vector<uint8_t> buffer(size);
        if (!CryptDecodeObject(encoding, szOID_KEY_USAGE, usage->Value.pbData, usage->Value.cbData,
                               CRYPT_DECODE_NOCOPY_FLAG, buffer.data(), &size)) {
            return 0;
        }
        const auto* bits = reinterpret_cast<const CRYPT_BIT_BLOB*>(buffer.data());
        (void)key_use; // signing is the only use asked for
        // The length test covers an empty bit string, which grants nothing. A first byte of 0xA0
        // contains the signature bit 0x80 and gives 0; 0x20 lacks it and gives 8.
        verdict = bits->cbData > 0 && (bits->pbData[0] & CERT_DIGITAL_SIGNATURE_KEY_USAGE) ? 0 : 8;
        return 1;
    }
}

// Gives 0 for a failure, 1 to go on, and 2 when the key usage has already settled the verdict.
// records must hold at least one entry, since the front one is read.
int CertificateVerification::keyUsageGate(const std::vector<CertificateInfo>& records, int key_use,
                                          int& verdict) {
    int usage = 0;
    if (!checkKeyUsage(records.front(), key_use, usage)) {
        return 0;
    }
    if (usage != 0) {
        verdict = usage;
        return 2;
    }
    return 1;
}

int CertificateVerification::verifyChain(const std::vector<CertificateInfo>& records, int key_use,
                                         int& verdict) {
    try {
        int gate = keyUsageGate(records, key_use, verdict);
        if (gate != 1) {
            // Gate 2 is a finished verdict and so a success; only gate 0 is a failure.
            return gate ? 1 : 0;
        }
        int v = verdict_of(CertificateVerifier().certificateVerifier(certificates_of(records)));
        if (v < 0) {
            return 0;
        }
        verdict = v;
        return 1;
    } catch (const CertificateException& e) {
        traceError(statusText("CVER-0201", e));
    } catch (const VerifierException& e) {
        traceError(statusText("CVER-0202", e));
    }
    return 0;
}

int CertificateVerification::verifyWithLocal(const std::vector<CertificateInfo>& records,
                                             int key_use, int& verdict, int& index) {
    try {
        int gate = keyUsageGate(records, key_use, verdict);
        if (gate != 1) {
            return gate ? 1 : 0;
        }
        CertificateVerifier verifier;
        std::vector<Certificate> chain = certificates_of(records);
        int r = verifier.certificateVerifierWithLocal(chain, index);
        // The lambda reuses the same verifier for each shortened rest of the chain.
        r = tolerate(r, chain, index, [&](const std::vector<Certificate>& rest, int& at) {
            return verifier.certificateVerifierWithLocal(rest, at);
        });
        int v = verdict_of(r);
        if (v < 0) {
            return 0;
        }
        verdict = v;
        return 1;
    } catch (const CertificateException& e) {
        traceError(statusText("CVER-0301", e));
    } catch (const VerifierException& e) {
        traceError(statusText("CVER-0302", e));
    }
    return 0;
}

int CertificateVerification::verifyWithNetwork(const std::vector<CertificateInfo>& records,
                                               int key_use, int& verdict, int& index) {
    if (!verifyWithLocal(records, key_use, verdict, index)) {
        return 0;
    }
    // Only a list missing for the certificate itself still shows as 2 here. Gaps higher up were
    // already tolerated to 0, and any other verdict, key usage included, is final without the
    // network.
    if (verdict != 2) {
        return 1;
    }
    try {
        CertificateVerifier verifier;
        std::vector<Certificate> chain = certificates_of(records);
        auto run = [&](const std::vector<Certificate>& c, int& at) {
            int r = verifier.certificateVerifierWithNetwork(c, at);
            // Result 5 is treated like a missing list, so that tolerate handles both alike, in the
            // first run and in the repeated ones.
            return r == 5 ? 2 : r;
        };
        int r = run(chain, index);
        r = tolerate(r, chain, index, run);
        int v = verdict_of(r);
        // A return of 0 from here on leaves verdict at the 2 of the local run, so callers must
        // look at the return value first.
        if (v < 0) {
            return 0;
        }
        verdict = v;
        return 1;
    } catch (const CertificateException& e) {
        traceError(statusText("CVER-0401", e));
    } catch (const VerifierException& e) {
        traceError(statusText("CVER-0402", e));
    }
    return 0;
}

} // namespace pki
