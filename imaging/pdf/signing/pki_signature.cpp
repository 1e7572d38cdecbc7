/*
 * Turns document bytes into a PKCS#7 signature. The public calls of the base class check status_
 * and pass on to the engine_ methods, which catch exceptions and leave their text in message_.
 * Initialising encodes issuer and serial, finds the certificate and prepares the builder; updating
 * feeds the digest; signing hands the finished digest to the builder, which encodes into output_.
 * A successful init_sign must come before update or sign.
 */
#include "imaging/pdf/signing/pki_signature.h"

#include <memory>
#include <new>

#include "imaging/pdf/signing/pki_certificate_db.h"
#include "imaging/pdf/signing/pki_error.h"
#include "imaging/pdf/signing/pki_hash.h"
#include "imaging/pdf/signing/pki_p7signed.h"

using namespace kv::win32;

// status_ becomes 1 only when the engine succeeds, and that value is what update and sign test. A
// failure leaves status_ as it was.
bool PkiSignature::init_sign(const std::string& issuer, const std::string& serial, int* size) {
    bool ok = engine_init_sign(issuer, serial, size);
    if (ok) {
        status_ = 1;
    }
    return ok;
}

bool PkiSignature::update(std::span<const uint8_t> data) {
    if (status_ != 1) {
        message_ = "PkiSignature::update::NOT_INITALIZED";
        return false;
    }
    return engine_update(data);
}

int PkiSignature::sign(std::vector<uint8_t>& out) {
    if (status_ != 1) {
        message_ = "PkiSignature::sign::NOT_INITALIZED";
        return -1;
    }
    return engine_sign(out);
}

// CertStrToName is called twice: with no buffer it reports the length needed, then it fills a
// buffer of that size. The result is the search key for the certificate, so a change to the flags
// changes what is looked up.
bool PkiSignatureCAPI::convert_issuer(const std::string& issuer, pki::Binary& out) {
    const DWORD type =
        CERT_OID_NAME_STR | CERT_NAME_STR_ENABLE_T61_UNICODE_FLAG | CERT_NAME_STR_REVERSE_FLAG;
    const DWORD encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    try {
        DWORD length = 0;
        if (!CertStrToNameA(encoding, issuer.c_str(), type, nullptr, nullptr, &length, nullptr)) {
            message_ = "PkiSignatureCAPI::convert_issuer CertStrToName error. " +
                       std::to_string(GetLastError());
            return false;
        }
        if (length == 0) {
            message_ = "PkiSignatureCAPI::convert_issuer dwBytes illegal";
            return false;
        }
        std::unique_ptr<uint8_t[]> buffer = pki::newBytes(length);
        if (!CertStrToNameA(encoding, issuer.c_str(), type, nullptr, buffer.get(), &length,
                            nullptr)) {
            message_ = "PkiSignatureCAPI::convert_issuer CertStrToName error. " +
                       std::to_string(GetLastError());
            return false;
        }
        out.assign(buffer.get(), int32_t(length));
        return true;
    } catch (const std::bad_alloc&) {
        message_ = "PkiSignatureCAPI::convert_issuer MemoryError";
    } catch (...) {
        message_ = "PkiSignatureCAPI::convert_issuer UnknownError";
    }
    return false;
}

namespace {
// Takes both letter cases; -1 marks a character that is not a hexadecimal digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}
} // namespace

// CryptoAPI keeps serial numbers least significant byte first, so the pairs are stored from the
// end. "01A2F" has two whole pairs: 01 goes to bytes[1], A2 to bytes[0], and the F is dropped,
// giving A2 01. A pair with a bad second digit becomes 0; a bad first digit counts as 0, so "G5"
// gives 5.
bool PkiSignatureCAPI::convert_serial(const std::string& serial, pki::Binary& out) {
    try {
        const size_t count = serial.size() / 2;
        std::unique_ptr<uint8_t[]> bytes = pki::newBytes(count);
        for (size_t i = 0; i < count; ++i) {
            int high = hex_digit(serial[2 * i]);
            int low = hex_digit(serial[2 * i + 1]);
            bytes[count - 1 - i] = low < 0 ? 0 : uint8_t(16 * (high < 0 ? 0 : high) + low);
        }
        out.assign(bytes.get(), int32_t(count));
        return true;
    } catch (const std::bad_alloc&) {
        message_ = "PkiSignatureCAPI::convert_serial MemoryError";
    } catch (...) {
        message_ = "PkiSignatureCAPI::convert_serial UnknownError";
    }
    return false;
}

PkiSignaturePKCS7_CI::PkiSignaturePKCS7_CI(pki::Binary* output, pki::P7Signed* builder,
                                           pki::Hash* digest)
    : builder_(builder), digest_(digest), output_(output) {}

// output_ goes last because the builder was handed a pointer to it.
PkiSignaturePKCS7_CI::~PkiSignaturePKCS7_CI() {
    delete digest_;
    delete builder_;
    delete output_;
}

PkiSignaturePKCS7_CI* PkiSignaturePKCS7_CI::create() {
    try {
        auto output = std::make_unique<pki::Binary>();
        auto builder = std::make_unique<pki::P7Signed>();
        auto digest = std::make_unique<pki::Hash>();
        // The unique_ptrs keep ownership until the engine exists, so a throw from any allocation
        // frees the parts already made. After that the engine's destructor owns them.
        auto* engine = new PkiSignaturePKCS7_CI(output.get(), builder.get(), digest.get());
        output.release();
        builder.release();
        digest.release();
        return engine;
    } catch (...) {
        return nullptr;
    }
}

// The destructor is private in this class, so holders end an engine through this call and must not
// touch it afterwards.
void PkiSignaturePKCS7_CI::release() {
    delete this;
}

bool PkiSignaturePKCS7_CI::engine_init_sign(const std::string& issuer, const std::string& serial,
                                            int* size) {
    pki::Binary issuer_bytes, serial_bytes;
    // The converter that failed has already set message_.
    if (!convert_issuer(issuer, issuer_bytes) || !convert_serial(serial, serial_bytes)) {
        return false;
    }
    try {
        pki::CertificateDB db;
        pki::Certificate signer;
        if (db.getCertificateFromMY(issuer_bytes, serial_bytes, signer) != 0) {
            message_ = "PkiSignaturePKCS7_CI::engine_init_sign MY Certificate not found.";
            return false;
        }
        std::vector<pki::Certificate> chain;
        int built = db.getChainCertList(signer, chain);
        builder_->setSignerCert(signer);
        // The first entry is dropped because the signer was already given to setSignerCert. A
        // chain that could not be built, or that holds one entry, is not an error: the message
        // then goes without chain certificates.
        if (built == 0 && chain.size() > 1) {
            chain.erase(chain.begin());
            builder_->setChainCertList(chain);
        }
        builder_->setHashAlgorithm(3);
        if (size) {
            // The content is a SHA-1 digest, hence 20 bytes. With no output buffer the length is
            // only computed and no message is opened.
            signature_size_ = int(builder_->getSignedDataSize(nullptr, 20, 0));
            *size = signature_size_;
        } else {
            // Here the message is opened on output_ for engine_sign to fill, and the length is
            // kept as the limit checked there. The digest is created only on this path.
            signature_size_ = int(builder_->getSignedDataSize(output_, 20, 0));
            digest_->createHashData(2);
        }
        return true;
    } catch (const pki::P7SignedException& e) {
        // Codes 12 and 3 are reported with one fixed text; other codes keep their own status text.
        message_ = e.getCode() == 12 || e.getCode() == 3
                       ? "PkiSignaturePKCS7_CI::engine_init_sign NOT_USE_PRIVATE_KEY"
                       : pki::statusText("PkiSignaturePKCS7_CI::engine_init_sign", e);
    } catch (const pki::CertificateDBException& e) {
        message_ = pki::statusText("PkiSignaturePKCS7_CI::engine_init_sign", e);
    } catch (const pki::HashException& e) {
        message_ = pki::statusText("PkiSignaturePKCS7_CI::engine_init_sign", e);
    } catch (...) {
        message_ = "PkiSignaturePKCS7_CI::engine_init_sign Unknown error";
    }
    return false;
}

bool PkiSignaturePKCS7_CI::engine_update(std::span<const uint8_t> data) {
    try {
        digest_->updateHashData(data.data(), uint32_t(data.size()));
        return true;
    } catch (const pki::HashException& e) {
        message_ = pki::statusText("PkiSignaturePKCS7_CI::engine_update", e);
    } catch (...) {
        message_ = "PkiSignaturePKCS7_CI::engine_update Unknown error";
    }
    return false;
}

// The digest must be read before encoding, since it is the content being signed, and the whole of
// it goes in as one final block. If 1500 bytes were announced, a 1400-byte result is returned with
// its true length, while 1501 bytes give -1.
int PkiSignaturePKCS7_CI::engine_sign(std::vector<uint8_t>& out) {
    try {
        pki::Binary digest;
        digest_->getHashData(digest);
        builder_->encodeSignedData(digest.data, uint32_t(digest.length), true);
        digest_->closeHashData();
        // The caller reserved room for the announced length only: a longer
        // signature would be cut, and a cut signature verifies nowhere.
        if (output_->length > signature_size_) {
            message_ = "PkiSignaturePKCS7_CI::engine_sign signature longer than announced";
            return -1;
        }
        out.assign(output_->data, output_->data + output_->length);
        return int(out.size());
    } catch (const std::bad_alloc&) {
        message_ = "PkiSignaturePKCS7_CI::engine_sign MemoryError";
    } catch (const pki::HashException& e) {
        message_ = pki::statusText("PkiSignaturePKCS7_CI::engine_sign", e);
    } catch (const pki::P7SignedException& e) {
        message_ = pki::statusText("PkiSignaturePKCS7_CI::engine_sign", e);
    } catch (...) {
        message_ = "PkiSignaturePKCS7_CI::engine_sign Unknown error";
    }
    return -1;
}
