/*
 * Builds a PKCS #7 signed message from a signer certificate, its chain and content fed in pieces.
 * The certificates are set first; getSignedDataSize then either just measures or, given an output,
 * also opens the message. encodeSignedData takes the content, and its final call writes the result
 * and closes everything. The structures handed to CryptoAPI hold pointers into the members, so
 * signer, chain and algorithm must stay unchanged while a message is in progress.
 */
#include "imaging/pdf/signing/pki_p7signed.h"

#include <new>

#include "imaging/pdf/signing/pki_error.h"

namespace pki {

using namespace kv::win32;

namespace {
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// These numbers are one higher than those of Hash: SHA-1 is 3 here and 2 there.
const char* oid_of(int algorithm) {
    switch (algorithm) {
    case 1:
        return szOID_RSA_MD2;
    case 2:
        return szOID_RSA_MD5;
    case 3:
        return szOID_OIWSEC_sha1;
    default:
        return "";
    }
}
} // namespace

P7Signed::P7Signed() = default;

P7Signed::~P7Signed() {
    try {
        close();
    } catch (const P7SignedException& e) {
        traceError(e.getMessage());
    }
}

// Does nothing if no message is open. The handle is cleared before closing, so a failed close is
// not tried again.
void P7Signed::close() {
    freeAttribute();
    if (message_) {
        HCRYPTMSG m = message_;
        message_ = nullptr;
        if (!CryptMsgClose(m)) {
            throw P7SignedException(4, "P7S-0201", "destructor:CryptMsgClose", GetLastError());
        }
    }
}

void P7Signed::setSignerCert(const Certificate& in_signercert) {
    // Refused here because setAttribute reads through the signer's context without a check of its
    // own.
    if (in_signercert.isEmpty()) {
        throw P7SignedException(7, "P7S-0501", "setSignerCert:if(in_signercert.isEmpty() == TRUE)",
                                0);
    }
    try {
        signer_ = in_signercert;
    } catch (const CertificateException& e) {
        throw P7SignedException(10, e.getMessage() + "P7S-0502",
                                "setSignerCert:CertificateException", 0);
    }
}

void P7Signed::setChainCertList(const std::vector<Certificate>& in_chaincertlist) {
    if (&in_chaincertlist == &chain_) {
        return;
    }
    // Every element is checked before anything changes, and the position of the first empty one
    // goes into the message as its value.
    for (size_t i = 0; i < in_chaincertlist.size(); ++i) {
        if (in_chaincertlist[i].isEmpty()) {
            throw P7SignedException(7, "P7S-1101",
                                    "setChainCertList:if(in_chaincertlist[i].isEmpty() == TRUE)",
                                    uint32_t(i));
        }
    }
    try {
        // Copying may throw, so it is done on the side; the old chain stays in place until the
        // copy is complete.
        std::vector<Certificate> copy(in_chaincertlist);
        chain_ = std::move(copy);
    } catch (const CertificateException& e) {
        throw P7SignedException(10, e.getMessage() + "P7S-1102",
                                "setChainCertList:CertificateException", 0);
    }
}

// Clears the structures together with the buffer, because info_ points to signer_info_ and into
// blobs_.
void P7Signed::freeAttribute() {
    blobs_.reset();
    signer_info_ = {};
    info_ = {};
}

// Fills info_ for the CryptoAPI calls from the current signer, chain and algorithm. On failure it
// leaves no half-filled structure behind.
void P7Signed::setAttribute() {
    freeAttribute();
    // One slot for the signer plus one per chain element: a chain of 2 needs 3, with the signer in
    // slot 0 and the chain in 1 and 2.
    const size_t count = chain_.size() + 1;
    try {
        blobs_ = newBytes(count * sizeof(CERT_BLOB));
    } catch (const std::bad_alloc&) {
        freeAttribute();
        throw P7SignedException(8, "P7S-2301", "encodeSignedData:new", 0);
    }
    HCRYPTPROV key = 0;
    try {
        key = key_.getKeyHandle(signer_);
    } catch (const PrivateKeyException& e) {
        freeAttribute();
        throw P7SignedException(12, e.getMessage() + "P7S-2302",
                                "encodeSignedData:PrivateKeyException", 0);
    }
    auto* blobs = reinterpret_cast<CERT_BLOB*>(blobs_.get());
    // Only lengths and pointers are stored; the encoded bytes remain in the certificates'
    // contexts.
    blobs[0] = {signer_.getContext()->cbCertEncoded, signer_.getContext()->pbCertEncoded};
    for (size_t i = 0; i < chain_.size(); ++i) {
        blobs[i + 1] = {chain_[i].getContext()->cbCertEncoded,
                        chain_[i].getContext()->pbCertEncoded};
    }
    // Kept in a member because the structure stores just a pointer to the text, which must outlive
    // this method.
    oid_ = oid_of(algorithm_);
    signer_info_.cbSize = 48;
    signer_info_.pCertInfo = signer_.getContext()->pCertInfo;
    signer_info_.hCryptProv = key;
    // Signing uses the key exchange pair, so the provider from getKeyHandle must hold the signer's
    // key under that kind.
    signer_info_.dwKeySpec = AT_KEYEXCHANGE;
    signer_info_.HashAlgorithm.pszObjId = oid_.data();
    info_.cbSize = 28;
    info_.cSigners = 1;
    info_.rgSigners = &signer_info_;
    info_.cCertEncoded = DWORD(count);
    info_.rgCertEncoded = blobs;
}

// With no output it returns the length and drops the attributes again. With one it also opens the
// message, so any earlier message must be finished or closed first.
uint32_t P7Signed::getSignedDataSize(Binary* out, uint32_t content_length, uint32_t flags) {
    try {
        setAttribute();
    } catch (const P7SignedException& e) {
        throw P7SignedException(e.getCode(), e.getMessage() + "P7S-1201",
                                "getSignedDataSize:setAttribute", 0);
    }
    // The length depends on the announced content size and the flags; the open call below gets the
    // same flags to match it.
    DWORD length = CryptMsgCalculateEncodedLength(kEncoding, flags, CMSG_SIGNED, &info_, nullptr,
                                                  content_length);
    if (!length) {
        DWORD error = GetLastError();
        freeAttribute();
        if (out) {
            throw P7SignedException(3, "P7S-1203",
                                    "getSignedDataSize:CryptMsgCalculateEncodedLength", error);
        }
        throw P7SignedException(3, "P7S-1202",
                                "getSignedDataSize:CryptMsgCalculateEncodedLength(NULL)", error);
    }
    if (!out) {
        freeAttribute();
        return length;
    }
    // Only the pointer is kept, so the caller's object must live until the final encodeSignedData
    // call.
    out_ = out;
    length_ = length;
    message_ = CryptMsgOpenToEncode(kEncoding, flags, CMSG_SIGNED, &info_, nullptr, nullptr);
    if (!message_) {
        DWORD error = GetLastError();
        freeAttribute();
        throw P7SignedException(3, "P7S-1204", "createSignedData:CryptMsgOpenToEncode", error);
    }
    return length;
}

// Needs a message opened by getSignedDataSize with an output. Pass false for every piece but the
// last.
void P7Signed::encodeSignedData(const uint8_t* data, uint32_t length, bool final) {
    // Cleans up and always throws, so nothing after a call to it runs. GetLastError is evaluated
    // as an argument, before the cleanup can change it.
    auto fail = [this](int32_t code, const char* id, const char* text, uint32_t value) {
        freeAttribute();
        if (message_) {
            CryptMsgClose(message_);
            message_ = nullptr;
        }
        throw P7SignedException(code, id, text, value);
    };
    if (!CryptMsgUpdate(message_, data, length, final ? TRUE : FALSE)) {
        fail(5, "P7S-1401", "encodeSignedData:CryptMsgUpdate", GetLastError());
    }
    if (!final) {
        return;
    }
    if (out_) {
        std::unique_ptr<uint8_t[]> buffer;
        try {
            buffer = newBytes(length_);
        } catch (const std::bad_alloc&) {
            fail(8, "P7S-1403", "encodeSignedData:new", length_);
        }
        // Holds the buffer's capacity going in and the bytes written coming out, which may be
        // fewer. Feeding more content than announced can make the buffer too small, and the read
        // then fails.
        DWORD n = length_;
        if (!CryptMsgGetParam(message_, CMSG_CONTENT_PARAM, 0, buffer.get(), &n)) {
            fail(6, "P7S-1402", "encodeSignedData:CryptMsgGetParam", GetLastError());
        }
        length_ = n;
        out_->assign(buffer.get(), int32_t(n));
    }
    freeAttribute();
    HCRYPTMSG m = message_;
    // Cleared before closing, so a failure here is not repeated by the destructor. The output has
    // already been assigned by then.
    message_ = nullptr;
    if (!CryptMsgClose(m)) {
        throw P7SignedException(4, "P7S-1404", "encodeSignedData:CryptMsgClose", GetLastError());
    }
}

} // namespace pki
