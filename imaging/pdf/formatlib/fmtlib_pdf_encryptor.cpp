/*
 * Sets up PDF encryption for one output file at a time: it derives the file key, builds the
 * encryption dictionary, and encrypts strings and streams under keys made for each object. A
 * handle goes from status 1 (created) to 2 (work files named) to 3 (key and dictionary ready), and
 * a new setup or a cancel clears it for the next file. Password security keeps the dictionary in
 * memory, while recipient security writes it through the disk handle. Encrypting runs as start,
 * proceed as often as needed, then end, with one session open at a time.
 */
#include "imaging/pdf/formatlib/fmtlib_pdf_encryptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"
#include "imaging/pdf/signing/sec_lib_crypto.h"
#include "platform/crypto/crypto_services.h"

namespace {

// Room for the password dictionary. Its longest form, with AESV2, would take 244 bytes even if all
// 64 bytes of O and U needed a backslash; dic_add() refuses anything beyond the limit.
constexpr int kDicSize = 256;
constexpr int kMaxRecipients = 100;

// The password padding of the standard security handler.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// A null password and an empty one both count as not set.
bool has_text(const char* s) {
    return s && *s;
}

// Takes up to 32 characters and fills the rest from the start of kPadding: "abc" gives those three
// bytes and the first 29 padding bytes. With no password the result is the whole padding, and
// characters after the 32nd have no effect.
void pad_password(const char* pw, uint8_t out[32]) {
    size_t n = pw ? std::strlen(pw) : 0;
    if (n > 32) {
        n = 32;
    }
    if (n) {
        std::memcpy(out, pw, n);
    }
    std::memcpy(out + n, kPadding, 32 - n);
}

struct Piece {
    const uint8_t* data;
    size_t length;
};

// An MD5 or SHA-1 digest of the pieces through the security library, with
// its "secLib err" line on failure.
int digest(int algorithm, std::initializer_list<Piece> pieces, uint8_t* out,
           const char* prefix = "") {
    // out must hold 16 bytes for MD5 and 20 for SHA-1. It may be the same buffer as a piece, as in
    // md5_rounds(), because the result is fetched after the pieces have been taken in.
    int h = startHash(algorithm);
    if (h < 0) {
        FmtLibPdfTrace("%ssecLib err (startHash)\n", prefix);
        return -21;
    }
    for (const Piece& p : pieces) {
        if (proceedHash(h, p.data, int32_t(p.length)) < 0) {
            // The session is ended on failure too, so that it does not stay open; drop is large
            // enough for the longer of the two digests.
            uint8_t drop[20];
            endHash(h, drop);
            FmtLibPdfTrace("%ssecLib err (proceedHash)\n", prefix);
            return -21;
        }
    }
    if (endHash(h, out) < 0) {
        FmtLibPdfTrace("%ssecLib err (endHash)\n", prefix);
        return -21;
    }
    return 0;
}

int rc4_code(int key_length) {
    return key_length <= 5 ? kSecLibRc4Short : kSecLibRc4Long;
}

// RC4 of in (n bytes) into out under key.
int rc4(const uint8_t* key, int key_length, const uint8_t* in, int n, uint8_t* out) {
    int h = SecFmtStartEncryption(rc4_code(key_length), key, key_length, nullptr);
    if (h < 0) {
        FmtLibPdfTrace("secLib err (startEncryption)\n");
        return -21;
    }
    int produced = SecFmtProceedEncryption(h, in, n, out);
    // RC4 is a stream cipher, so n bytes in must give n bytes out and nothing may remain for the
    // end call. Any other count is a failure.
    if (produced != n) {
        uint8_t drop[16];
        SecFmtEndEncryption(h, drop);
        FmtLibPdfTrace("secLib err (proceedEncryption)\n");
        return -21;
    }
    uint8_t tail[16];
    if (SecFmtEndEncryption(h, tail) != 0) {
        FmtLibPdfTrace("secLib err (endEncryption)\n");
        return -21;
    }
    return 0;
}

// 50 further MD5 rounds over the first n bytes (revision 3 and above).
int md5_rounds(uint8_t hash[16], int n) {
    // Each round replaces the hash by the MD5 of its first n bytes, so with the caller's own
    // digest there are 51 in all.
    for (int i = 0; i < 50; ++i) {
        int r = digest(kSecLibMd5, {{hash, size_t(n)}}, hash);
        if (r < 0) {
            return r;
        }
    }
    return 0;
}

// RC4 with the 19 further passes under the key XORed with the pass number.
int rc4_passes(const uint8_t* key, int key_length, uint8_t* data, int n, int R) {
    // The cipher writes to a separate buffer and each pass is copied back, so the caller sees data
    // changed in place.
    std::vector<uint8_t> tmp(static_cast<size_t>(n));
    int r = rc4(key, key_length, data, n, tmp.data());
    if (r < 0) {
        return r;
    }
    std::memcpy(data, tmp.data(), size_t(n));
    if (R < 3) {
        return 0;
    }
    // Each pass makes its key from the original one, not from the previous pass: key byte 0x5A
    // becomes 0x5B in pass 1 and 0x49 in pass 19. k holds 16 bytes, so key_length must not exceed
    // that.
    for (int i = 1; i <= 19; ++i) {
        uint8_t k[16];
        for (int j = 0; j < key_length; ++j) {
            k[j] = uint8_t(key[j] ^ i);
        }
        r = rc4(k, key_length, data, n, tmp.data());
        if (r < 0) {
            return r;
        }
        std::memcpy(data, tmp.data(), size_t(n));
    }
    return 0;
}

// Encrypts the padded user password under a key derived from the owner password, which lets a
// reader given the owner password recover the user password. Without an owner password, the user
// password takes its place.
int compute_entry_O(const FMTLIBPdfEncHdl* h, const char* user, const char* owner, uint8_t O[32]) {
    uint8_t padded[32];
    pad_password(has_text(owner) ? owner : user, padded);
    uint8_t hash[16];
    int r = digest(kSecLibMd5, {{padded, 32}}, hash);
    if (r == 0 && h->R >= 3) {
        r = md5_rounds(hash, 16);
    }
    if (r < 0) {
        return r;
    }
    // Revision 2 uses only the first 5 bytes of the hash as the key.
    const int n = h->R == 2 ? 5 : h->key_length;
    pad_password(user, O);
    return rc4_passes(hash, n, O, 32, h->R);
}

// Derives the file key from the user password, O, the permissions and the file ID, in that order.
// A reader repeats the digest from the values in the file, so changing the order or one value
// would make the document unreadable.
int compute_encryption_key(FMTLIBPdfEncHdl* h, const char* user, const uint8_t O[32],
                           const uint8_t id[16]) {
    uint8_t padded[32];
    pad_password(user, padded);
    // The permissions go in as four bytes, lowest first, whatever the machine's byte order: -4
    // gives FC FF FF FF.
    const uint8_t p[4] = {uint8_t(h->P), uint8_t(h->P >> 8), uint8_t(h->P >> 16),
                          uint8_t(h->P >> 24)};
    uint8_t hash[16];
    int r = digest(kSecLibMd5, {{padded, 32}, {O, 32}, {p, 4}, {id, 16}}, hash);
    if (r == 0 && h->R >= 3) {
        r = md5_rounds(hash, h->key_length);
    }
    if (r < 0) {
        return r;
    }
    // key_length is 5 or 16 here, which stays within both the hash and the 16-byte key buffer.
    std::memcpy(h->key, hash, size_t(h->key_length));
    h->key_set = true;
    return 0;
}

// Makes the value against which a reader checks the user password, so the file key must already be
// set. Revision 2 encrypts the padding itself; later revisions encrypt a digest of the padding and
// the file ID.
int compute_entry_U(const FMTLIBPdfEncHdl* h, const uint8_t id[16], uint8_t U[32]) {
    if (h->R == 2) {
        std::memcpy(U, kPadding, 32);
        return rc4_passes(h->key, h->key_length, U, 32, 2);
    }
    uint8_t hash[16];
    int r = digest(kSecLibMd5, {{kPadding, 32}, {id, 16}}, hash);
    if (r < 0) {
        return r;
    }
    r = rc4_passes(h->key, h->key_length, hash, 16, h->R);
    if (r < 0) {
        return r;
    }
    std::memcpy(U, hash, 16);
    // Only the first 16 bytes carry the check in these revisions, but the entry is still 32 bytes
    // long.
    std::memset(U + 16, 0, 16);
    return 0;
}

// Appends text to the dictionary buffer; false when it would not fit.
bool dic_add(FMTLIBPdfEncHdl* h, const void* text, size_t n) {
    // Text that does not fit whole is refused and not copied, though pieces added earlier stay. No
    // terminator is stored; dic_length alone marks the end.
    if (size_t(h->dic_length) + n > size_t(kDicSize)) {
        return false;
    }
    std::memcpy(h->dic + h->dic_length, text, n);
    h->dic_length += int32_t(n);
    return true;
}

bool dic_add(FMTLIBPdfEncHdl* h, const char* text) {
    return dic_add(h, text, std::strlen(text));
}

// The bytes can have any value and stand inside a literal string, where a bare bracket or
// backslash would change how the string is read.
bool dic_add_escaped(FMTLIBPdfEncHdl* h, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t e[2];
        if (!dic_add(h, e, size_t(FmtLibPdfEncEscapeByte(bytes[i], e)))) {
            return false;
        }
    }
    return true;
}

// The three computations build on each other: the file key needs O, and U needs the file key.
int writeDicPasswd(FMTLIBPdfEncHdl* h, const FMTLIBPdfSecParam* sec, const uint8_t id[16]) {
    uint8_t O[32], U[32];
    if (compute_entry_O(h, sec->passwd_user, sec->passwd_owner, O) < 0) {
        FmtLibPdfTrace("writeDicPasswd: compute_entry_O err\n");
        return -21;
    }
    if (compute_encryption_key(h, sec->passwd_user, O, id) < 0) {
        FmtLibPdfTrace("writeDicPasswd: compute_encryption_key err\n");
        return -21;
    }
    if (compute_entry_U(h, id, U) < 0) {
        FmtLibPdfTrace("writeDicPasswd: compute_entry_U err\n");
        return -21;
    }
    const char* cf = nullptr;
    // Only revision 4 names its cipher through a crypt filter, so only there is the type
    // translated. Type 1 has no filter name and gives -15.
    if (h->R == 4) {
        if (h->encrypt_type == 2) {
            cf = "/CF<</StdCF<</CFM /V2>>>>\n";
        } else if (h->encrypt_type == 3) {
            cf = "/CF<</StdCF<</CFM /AESV2>>>>\n";
        } else {
            FmtLibPdfTrace("unknown encrypt type=%d\n", h->encrypt_type);
            return -15;
        }
    }
    char line[64];
    h->dic_length = 0;
    bool ok = dic_add(h, "/Filter /Standard\n");
    // The dictionary states the key length in bits: 5 bytes become 40, and 16 become 128.
    std::snprintf(line, sizeof line, "/Length %d\n/V %d\n/R %d\n/P %d\n", h->key_length * 8, h->V,
                  h->R, int(h->P));
    ok = ok && dic_add(h, line) && dic_add(h, "/O (") && dic_add_escaped(h, O, 32) &&
         dic_add(h, ")\n") && dic_add(h, "/U (") && dic_add_escaped(h, U, 32) && dic_add(h, ")\n");
    if (cf) {
        ok = ok && dic_add(h, cf) && dic_add(h, "/StrF /StdCF\n") && dic_add(h, "/StmF /StdCF\n");
    }
    if (!ok) {
        return -1;
    }
    h->dic_on_disk = false;
    return 0;
}

// Passes on the disk handle's code, so without a work folder the first line of a recipient
// dictionary already fails with -12.
int disk_text(FMTLIBPdfEncHdl* h, const char* text) {
    return FmtLibPdfDiskWrite(h->disk, text, int32_t(std::strlen(text)));
}

// The enveloped data from its work file into the dictionary, escaped, each
// byte added to the key digest; the work file is removed.
int escapeWrite(FMTLIBPdfEncHdl* h, int hash) {
    FILE* fp = FmtLibPdfDiskOpenFile(h->work_path, "rb");
    if (!fp) {
        FmtLibPdfTrace("escapeWrite: fopen err\n");
        ::unlink(h->work_path);
        return -1;
    }
    int result = 0;
    uint8_t in[1024];
    // Each byte can grow to two, so the output buffer is twice the input buffer and the loop needs
    // no room check.
    uint8_t out[2048];
    size_t n = 0;
    while (result == 0 && (n = std::fread(in, 1, sizeof in, fp)) > 0) {
        // The digest takes the raw bytes, because a reader hashes the string after undoing the
        // escapes.
        if (proceedHash(hash, in, int32_t(n)) < 0) {
            FmtLibPdfTrace("secLib err (proceedHash)\n");
            result = -21;
            break;
        }
        size_t m = 0;
        for (size_t i = 0; i < n; ++i) {
            m += size_t(FmtLibPdfEncEscapeByte(in[i], out + m));
        }
        if (FmtLibPdfDiskWrite(h->disk, out, int32_t(m)) < 0) {
            FmtLibPdfTrace("escapeWrite: FmtLibPdfDiskWrite err\n");
            result = -1;
        }
    }
    if (result == 0 && std::ferror(fp)) {
        result = -1;
    }
    if (std::fclose(fp) != 0 && result == 0) {
        FmtLibPdfTrace("escapeWrite: fclose err\n");
        result = -1;
    }
    // The file is removed whatever happened before, but the first error is the one returned.
    if (::unlink(h->work_path) != 0 && result == 0) {
        FmtLibPdfTrace("escapeWrite: remove err\n");
        result = -1;
    }
    return result;
}

// Writes the dictionary for recipient security to the work file, as the envelope grows with the
// number of certificates. The file key is the start of a SHA-1 over a random seed and the envelope
// bytes. A reader therefore has to open the envelope with a private key to get the seed.
int writeDicPKI(FMTLIBPdfEncHdl* h, const FMTLIBPdfSecParam* sec, int32_t tib) {
    const char* cfm = nullptr;
    if (h->encrypt_type == 2) {
        cfm = "/CF<</DefaultCryptFilter<</CFM /V2\n";
    } else if (h->encrypt_type == 3) {
        cfm = "/CF<</DefaultCryptFilter<</CFM /AESV2\n";
    } else {
        FmtLibPdfTrace("unknown encrypt type=%d\n", h->encrypt_type);
        return -15;
    }
    char line[64];
    std::snprintf(line, sizeof line, "/V %d\n/Length %d\n", h->V, h->key_length * 8);
    int r = disk_text(h, "/Filter /Adobe.PubSec\n");
    r = r < 0 ? r : disk_text(h, "/SubFilter /adbe.pkcs7.s5\n");
    r = r < 0 ? r : disk_text(h, line);
    r = r < 0 ? r : disk_text(h, cfm);
    r = r < 0 ? r : disk_text(h, "/Recipients [\n");
    // Opens the literal string that will hold the envelope; it is closed after escapeWrite() has
    // filled it.
    r = r < 0 ? r : disk_text(h, "(");
    if (r < 0) {
        return r;
    }
    // The seed names the file key; it must come from the secure generator.
    uint8_t message[24];
    if (!kv::crypto::crypto_backend().random_bytes(message, 20)) {
        FmtLibPdfTrace("secLib err (random)\n");
        return -21;
    }
    std::memset(message + 20, 0xFF, 4);
    // From here on, each way out has to end the digest session. On failure key merely receives the
    // unused digest, which is 20 bytes for SHA-1.
    int hash = startHash(kSecLibSha1);
    if (hash < 0) {
        FmtLibPdfTrace("secLib err (startHash)\n");
        return -21;
    }
    uint8_t key[20];
    // Only the 20 seed bytes enter the digest, ahead of the envelope. The four bytes behind them
    // go into the envelope alone.
    if (proceedHash(hash, message, 20) < 0) {
        endHash(hash, key);
        FmtLibPdfTrace("secLib err (proceedHash)\n");
        return -21;
    }
    // certs holds pointers into datas, so datas gets its full size up front; growing it later
    // would leave them dangling.
    std::vector<const SecFmtCertData*> certs(sec->recipient_num);
    std::vector<SecFmtCertData> datas(sec->recipient_num);
    for (uint32_t i = 0; i < sec->recipient_num; ++i) {
        datas[i] = {sec->recipients[i].certificate->data, sec->recipients[i].certificate->length};
        certs[i] = &datas[i];
    }
    SecFmtRecipients recipients{sec->recipient_num, certs.data(), tib};
    ::unlink(h->work_path);
    // The envelope passes through a file whose name is cleared beforehand. On failure the file is
    // removed here, on success by escapeWrite().
    if (SecFmtGetPKCS7EnvelopedData_MemToFile(&recipients, kSecLibEnvelopeAes128, message, 24,
                                              h->work_path) < 0) {
        endHash(hash, key);
        ::unlink(h->work_path);
        FmtLibPdfTrace("secLib err (SecFmtGetPKCS7EnvelopedData_MemToFile)\n");
        return -21;
    }
    r = escapeWrite(h, hash);
    if (r < 0) {
        endHash(hash, key);
        return r;
    }
    if (endHash(hash, key) < 0) {
        FmtLibPdfTrace("secLib err (endHash)\n");
        return -21;
    }
    // The first 16 of the 20 digest bytes become the file key.
    std::memcpy(h->key, key, size_t(h->key_length));
    h->key_set = true;
    r = disk_text(h, ")\n");
    r = r < 0 ? r : disk_text(h, "]\n");
    // Closes the DefaultCryptFilter dictionary and then the /CF dictionary around it.
    r = r < 0 ? r : disk_text(h, ">>\n>>\n");
    r = r < 0 ? r : disk_text(h, "/StrF /DefaultCryptFilter\n");
    r = r < 0 ? r : disk_text(h, "/StmF /DefaultCryptFilter\n");
    if (r < 0) {
        return r;
    }
    h->dic_on_disk = true;
    return 0;
}

// Reads 32 entries, so the array must have that many, each 0 or 1.
bool permissions_ok(const uint8_t* parray) {
    for (int i = 0; i < 32; ++i) {
        if (parray[i] > 1) {
            return false;
        }
    }
    return true;
}

// Accepts space (32) to tilde (126) and looks at the same 32 characters that pad_password() uses;
// the rest is not examined.
bool printable32(const char* s) {
    for (int i = 0; i < 32 && s[i]; ++i) {
        if (uint8_t(s[i]) < 32 || uint8_t(s[i]) > 126) {
            return false;
        }
    }
    return true;
}

// Validates the parameters without touching the handle. Type 1 needs at least one password, and
// type 2 needs 1 to 100 recipients.
int checkParam(const FMTLIBPdfSecParam* sec) {
    if (sec->security_type == FMTL_PDF_SEQURITY_NONE) {
        FmtLibPdfTrace("security type=FMTL_PDF_SEQURITY_NONE\n");
        return -14;
    }
    if (sec->security_type != 1 && sec->security_type != 2) {
        FmtLibPdfTrace("unknown security type=%d\n", sec->security_type);
        return -14;
    }
    if (sec->encrypt_type < 1 || sec->encrypt_type > 3) {
        FmtLibPdfTrace("unknown encrypt type=%d\n", sec->encrypt_type);
        return -15;
    }
    if (sec->security_type == 1) {
        const bool user = has_text(sec->passwd_user), owner = has_text(sec->passwd_owner);
        if (!user && !owner) {
            FmtLibPdfTrace("user password & owner password are not set\n");
            return -16;
        }
        // Permissions matter only with an owner password; without one, FmtLibPdfEncInitInfo()
        // grants them all and does not read parray.
        if (owner) {
            if (!sec->parray) {
                FmtLibPdfTrace("invalid p\n");
                return -20;
            }
            if (!permissions_ok(sec->parray)) {
                FmtLibPdfTrace("unknown value found in parray\n");
                return -20;
            }
        }
        // With equal passwords, whoever can open the file would also hold the owner's rights.
        if (user && owner && std::strcmp(sec->passwd_user, sec->passwd_owner) == 0) {
            FmtLibPdfTrace("user password and owner password are the same\n");
            return -16;
        }
        if (user && !printable32(sec->passwd_user)) {
            FmtLibPdfTrace("invalid passwd_user string\n");
            return -17;
        }
        if (owner && !printable32(sec->passwd_owner)) {
            FmtLibPdfTrace("invalid passwd_owner string\n");
            return -18;
        }
        return 0;
    }
    if (sec->recipient_num > uint32_t(kMaxRecipients)) {
        FmtLibPdfTrace("recipient_num=%d too big\n", int(sec->recipient_num));
        return -19;
    }
    // An empty list could give no reader the key: refused like a missing one.
    if (!sec->recipients || sec->recipient_num == 0) {
        FmtLibPdfTrace("invalid pki info\n");
        return -22;
    }
    for (uint32_t i = 0; i < sec->recipient_num; ++i) {
        const FMTLIBPdfRecipient& r = sec->recipients[i];
        if (!r.certificate || !r.certificate->data || r.certificate->length == 0 || !r.parray) {
            FmtLibPdfTrace("invalid cert info\n");
            return -22;
        }
        if (!permissions_ok(r.parray)) {
            FmtLibPdfTrace("unknown value found in parray\n");
            return -20;
        }
    }
    return 0;
}

// Returns the handle to status 2 for the next file: ends an open session, wipes keys and
// dictionary, and deletes the dictionary's work file. The disk handle and work_path stay, as they
// serve later files too. A failure does not stop the clearing, and the first error is returned.
int clearHdl(FMTLIBPdfEncHdl* h) {
    int result = 0;
    if (h->session >= 0) {
        uint8_t drop[16];
        if (SecFmtEndEncryption(h->session, drop) < 0) {
            FmtLibPdfTrace("SecFmtEndEncryption err\n");
            result = -21;
        }
    }
    h->session = -1;
    h->data_type = 0;
    h->iv_pending = false;
    h->security_type = 0;
    h->encrypt_type = 0;
    h->R = h->V = h->key_length = 0;
    h->P = 0;
    std::memset(h->iv, 0, 16);
    std::memset(h->dic, 0, kDicSize);
    std::memset(h->key, 0, 16);
    std::memset(h->obj_key, 0, sizeof h->obj_key);
    h->obj_key_length = 0;
    h->dic_length = 0;
    h->dic_offset = 0;
    h->key_set = false;
    h->dic_on_disk = false;
    if (FmtLibPdfDiskDelete(h->disk) < 0) {
        FmtLibPdfTrace("FmtLibPdfDiskDelete err\n");
        result = result < 0 ? result : -1;
    }
    h->status = 2;
    return result;
}

// Makes the key for one object from the file key, the low three bytes of the object number and the
// low two of the generation, lowest first: object 300 gives 2C 01 00. AES adds the four salt
// bytes.
int setEncKey(FMTLIBPdfEncHdl* h, const FMTLIBPdfObjInfo* obj) {
    const uint8_t salt[4] = {'s', 'A', 'l', 'T'};
    const uint8_t numbers[5] = {uint8_t(obj->objno), uint8_t(obj->objno >> 8),
                                uint8_t(obj->objno >> 16), uint8_t(obj->genno),
                                uint8_t(obj->genno >> 8)};
    uint8_t hash[16];
    int r =
        h->encrypt_type == 3
            ? digest(kSecLibMd5, {{h->key, size_t(h->key_length)}, {numbers, 5}, {salt, 4}}, hash)
            : digest(kSecLibMd5, {{h->key, size_t(h->key_length)}, {numbers, 5}}, hash);
    if (r < 0) {
        return r;
    }
    // Five bytes more than the file key, up to the 16 that MD5 yields: 5 becomes 10, and 16 stays
    // 16.
    h->obj_key_length = h->key_length + 5 > 16 ? 16 : h->key_length + 5;
    std::memcpy(h->obj_key, hash, size_t(h->obj_key_length));
    return 0;
}

// Writes bytes into the room at *at, escaped for strings; false when full.
bool put_out(FMTLIBPdfEncHdl* h, FMTLIBPdfRoom* room, int32_t* at, const uint8_t* bytes, size_t n) {
    // Type 1 is a string and gets escaped. Other types are copied as they are, whole or not at
    // all.
    if (h->data_type != 1) {
        if (int64_t(*at) + int64_t(n) > room->size) {
            return false;
        }
        std::memcpy(room->pBuf + *at, bytes, n);
        *at += int32_t(n);
        return true;
    }
    for (size_t i = 0; i < n; ++i) {
        uint8_t e[2];
        int m = FmtLibPdfEncEscapeByte(bytes[i], e);
        // Room is checked for each byte because an escaped one takes two. When it runs out, the
        // bytes before it are already written and counted in *at.
        if (*at + m > room->size) {
            return false;
        }
        std::memcpy(room->pBuf + *at, e, size_t(m));
        *at += m;
    }
    return true;
}

} // namespace

// Writes one or two bytes and returns how many; out[1] is left alone for a plain byte. A carriage
// return needs its escape because a PDF reader takes a raw one inside a string as a line feed,
// which would corrupt encrypted bytes.
int FmtLibPdfEncEscapeByte(uint8_t byte, uint8_t out[2]) {
    char e = 0;
    switch (byte) {
    case '\t':
        e = 't';
        break;
    case '\n':
        e = 'n';
        break;
    case '\f':
        e = 'f';
        break;
    case '\r':
        e = 'r';
        break;
    case '(':
        e = '(';
        break;
    case ')':
        e = ')';
        break;
    case '\\':
        e = '\\';
        break;
    default:
        out[0] = byte;
        return 1;
    }
    out[0] = '\\';
    out[1] = uint8_t(e);
    return 2;
}

// Gives the encrypted size without encrypting. AES puts a 16-byte vector in front and pads to the
// next full block, adding a whole block when the data already ends on one: 100 bytes give 96 + 32
// = 128, and so do 96. RC4 keeps the length.
int64_t FmtLibPdfEncStreamLength(bool aes, int64_t length) {
    return aes ? length / 16 * 16 + 32 : length;
}

// Builds the handle completely or not at all; *hdl is written only on success.
int FmtLibPdfEncCreate(FMTLIBPdfEncHdl** hdl) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncCreate: arg err\n");
        return -3;
    }
    auto* h = static_cast<FMTLIBPdfEncHdl*>(std::calloc(1, sizeof(FMTLIBPdfEncHdl)));
    if (!h) {
        FmtLibPdfTrace("FmtLibPdfEncCreate: alloc FMTLIBPdfEncHdl err\n");
        return -1;
    }
    h->iv = static_cast<uint8_t*>(std::calloc(1, 16));
    h->dic = static_cast<char*>(std::calloc(1, kDicSize));
    h->key = static_cast<uint8_t*>(std::calloc(1, 16));
    // Empty until the work folder is known; then as long as its path makes it.
    h->work_path = static_cast<char*>(std::calloc(1, 1));
    // All four buffers are requested first, and the first one missing picks the message. free()
    // accepts null, so one cleanup serves every case.
    const char* failed = !h->iv          ? "FmtLibPdfEncCreate: alloc AES Init Vector Buf err\n"
                         : !h->dic       ? "FmtLibPdfEncCreate: alloc encDicData err\n"
                         : !h->key       ? "FmtLibPdfEncCreate: alloc baseKey err\n"
                         : !h->work_path ? "FmtLibPdfEncCreate: alloc diskpath buf err\n"
                                         : nullptr;
    int r = failed ? -1 : FmtLibPdfDiskInit(&h->disk);
    if (failed || r < 0) {
        if (failed) {
            FmtLibPdfTrace("%s", failed);
        } else {
            FmtLibPdfTrace("FmtLibPdfEncDiskInit: FmtLibPdfDiskInit err(%d)\n", r);
        }
        std::free(h->iv);
        std::free(h->dic);
        std::free(h->key);
        std::free(h->work_path);
        std::free(h);
        return r < 0 ? r : -1;
    }
    h->status = 1;
    // A session number of 0 counts as open, so the zero left by calloc() would not do.
    h->session = -1;
    *hdl = h;
    return 0;
}

// Names the two work files. Number 26 in "/work" gives "/work/26encryptor" for the dictionary and,
// in hexadecimal, "/work/1a.tmp" for the envelope.
int FmtLibPdfEncDiskInit(FMTLIBPdfEncHdl* hdl, int number, const char* folder) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncDiskInit: arg err\n");
        return -3;
    }
    if (hdl->status != 1) {
        FmtLibPdfTrace("FmtLibPdfEncDiskInit: stat err\n");
        return -2;
    }
    int r = FmtLibPdfDiskSetParam(hdl->disk, number, folder, "encryptor");
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfEncDiskInit: FmtLibPdfDiskInit err(%d)\n", r);
        return r;
    }
    // Removes a leftover of the same name. Without a work folder this succeeds and does nothing.
    r = FmtLibPdfDiskDelete(hdl->disk);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfEncDiskInit: FmtLibPdfDiskDelete err(%d)\n", r);
        return r;
    }
    // FmtLibPdfEncCreate() allocated at least this one byte. The path stays empty when there is no
    // folder.
    hdl->work_path[0] = '\0';
    if (folder && *folder) {
        const size_t len = std::strlen(folder);
        const char* slash = folder[len - 1] == '/' ? "" : "/";
        const int n = std::snprintf(nullptr, 0, "%s%s%x.tmp", folder, slash, unsigned(number));
        char* path = n < 0 ? nullptr : static_cast<char*>(std::malloc(size_t(n) + 1));
        if (!path) {
            FmtLibPdfTrace("setPath error\n");
            return -1;
        }
        std::snprintf(path, size_t(n) + 1, "%s%s%x.tmp", folder, slash, unsigned(number));
        std::free(hdl->work_path);
        hdl->work_path = path;
    }
    hdl->status = 2;
    return 0;
}

// Works in any status and ends an open session. It does not delete the dictionary's work file; a
// cancel or a complete FmtLibPdfEncReadDic() does that.
int FmtLibPdfEncDestroy(FMTLIBPdfEncHdl* hdl) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncDestroy: arg err\n");
        return -3;
    }
    if (hdl->session >= 0) {
        uint8_t drop[16];
        SecFmtEndEncryption(hdl->session, drop);
    }
    int r = FmtLibPdfDiskEnd(hdl->disk);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfEncDiskInit: FmtLibPdfDiskEnd err(%d)\n", r);
    }
    std::free(hdl->iv);
    std::free(hdl->dic);
    std::free(hdl->key);
    std::free(hdl->work_path);
    std::free(hdl);
    return 0;
}

// Prepares the handle for one output file and may be called again for the next. Parameters are
// checked before anything is cleared, so a refusal there leaves the previous key and dictionary
// usable. A failure after the clearing leaves status 2, in which nothing can be encrypted.
int FmtLibPdfEncInitInfo(FMTLIBPdfEncHdl* hdl, const FMTLIBPdfSecParam* sec,
                         const uint8_t version[2], const uint8_t file_id[16], int32_t tib) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncInitInfo: arg err hdl\n");
        return -3;
    }
    if (!sec) {
        FmtLibPdfTrace("FmtLibPdfEncInitInfo: arg err sec_param\n");
        return -3;
    }
    if (!version || !file_id) {
        FmtLibPdfTrace("FmtLibPdfEncInitInfo: arg err version\n");
        return -3;
    }
    if (hdl->status != 2 && hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfEncInitInfo: stat err\n");
        return -2;
    }
    int r = checkParam(sec);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfEncInitInfo: check param err(%d)\n", r);
        return r;
    }
    r = clearHdl(hdl);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfEncInitInfo: clear hdl err(%d)\n", r);
        return r;
    }
    // setHdl
    const int major = version[0], minor = version[1];
    bool known = major == 1;
    // The PDF version picks the password scheme: 1.3 gets revision 2 with a 5-byte key, 1.4 gets
    // revision 3, and 1.5 or 1.6 get revision 4, the last two schemes with 16-byte keys.
    if (known && sec->security_type == 1) {
        if (minor == 3) {
            hdl->R = 2, hdl->V = 1, hdl->key_length = 5;
        } else if (minor == 4) {
            hdl->R = 3, hdl->V = 2, hdl->key_length = 16;
        } else if (minor == 5 || minor == 6) {
            hdl->R = 4, hdl->V = 4, hdl->key_length = 16;
        } else {
            known = false;
        }
    } else if (known && sec->security_type == 2) {
        // Recipient security relies on crypt filters, which PDF has from 1.5 on. R stays 0, as
        // writeDicPKI() writes no /R entry.
        if (minor == 5 || minor == 6) {
            hdl->V = 4, hdl->key_length = 16;
        } else {
            known = false;
        }
    }
    if (!known) {
        FmtLibPdfTrace("FmtLibPdfEncInitInfo: set hdl err\n");
        FmtLibPdfTrace("unknown PDF version(%d.%d)\n", major, minor);
        return -13;
    }
    hdl->security_type = sec->security_type;
    hdl->encrypt_type = sec->encrypt_type;
    if (sec->security_type == 1) {
        const bool owner = has_text(sec->passwd_owner);
        // The base has the grantable bits clear and the others set: -64 is FFFFFFC0 in hexadecimal
        // and -3904 is FFFFF0C0.
        int32_t P = hdl->R == 2 ? -64 : -3904;
        for (int i = 2; i <= 11; ++i) {
            // Counting from 0, bits 2 to 5 can be granted in every revision and bits 8 to 11 only
            // above revision 2, while 6 and 7 are already set in the base. With everything
            // granted, both bases end at -4; revision 4 with only parray[2] set gives -3900.
            if ((i <= 5 || hdl->R > 2) && (i <= 5 || i >= 8) && (!owner || sec->parray[i])) {
                P += int32_t(1) << i;
            }
        }
        hdl->P = P;
        r = writeDicPasswd(hdl, sec, file_id);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfEncInitInfo: write dic(Password) err(%d)\n", r);
            return r;
        }
    } else {
        r = writeDicPKI(hdl, sec, tib);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfEncInitInfo: write dic(PKI) err(%d)\n", r);
            return r;
        }
    }
    // Set last, because reading the dictionary and starting encryption both rely on status 3
    // meaning that all is ready.
    hdl->status = 3;
    return 0;
}

// Drops the current file's key, session and dictionary but keeps the handle for another
// FmtLibPdfEncInitInfo(). Status 1 is refused, as the work files have no names yet.
int FmtLibPdfEncCancel(FMTLIBPdfEncHdl* hdl) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncCancel: arg err\n");
        return -3;
    }
    if (hdl->status != 2 && hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfEncCancel: stat err\n");
        return -2;
    }
    int r = clearHdl(hdl);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfEncCancel: clear hdl err(%d)\n", r);
    }
    return r;
}

// Hands out the dictionary in portions, each at the start of the room: 6 means more remains, 0
// that this was the last. A 200-byte text in memory with 128 bytes of room comes as 128 with 6,
// then 72 with 0.
int FmtLibPdfEncReadDic(FMTLIBPdfEncHdl* hdl, FMTLIBPdfRoom* room, int32_t* out_size) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: arg err hdl\n");
        return -3;
    }
    if (!room) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: arg err buf\n");
        return -3;
    }
    if (!room->pBuf) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: arg err buf->pBuf\n");
        return -3;
    }
    if (!out_size) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: arg err outsize\n");
        return -3;
    }
    *out_size = 0;
    if (hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: stat err\n");
        return -2;
    }
    if (!hdl->key_set) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: stat err(FmtLibPdfEncInitInfo is not called)\n");
        return -2;
    }
    if (room->size <= 0) {
        return 6;
    }
    if (!hdl->dic_on_disk) {
        int32_t n = hdl->dic_length - hdl->dic_offset;
        if (n > room->size) {
            n = room->size;
        }
        std::memcpy(room->pBuf, hdl->dic + hdl->dic_offset, size_t(n));
        hdl->dic_offset += n;
        *out_size = n;
        return hdl->dic_offset < hdl->dic_length ? 6 : 0;
    }
    // The first read switches the work file from writing to reading.
    int n = FmtLibPdfDiskRead(hdl->disk, room->pBuf, room->size);
    if (n < 0) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: FmtLibPdfDiskRead err(%d)\n", n);
        return n;
    }
    *out_size = n;
    int32_t left = 0;
    // While reading, the size reported is what remains unread.
    FmtLibPdfDiskGetSize(hdl->disk, &left);
    if (left > 0) {
        return 6;
    }
    // The last portion is out, so the file goes at once. Another call would find no file and fail,
    // whereas a dictionary in memory just gives 0 bytes again.
    int r = FmtLibPdfDiskDelete(hdl->disk);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfEncReadDic: FmtLibPdfDiskDelete err(%d)\n", r);
        return r;
    }
    return 0;
}

// Opens the cipher session for one string (type 1) or for data written unescaped (types 2 and 3).
// The object and generation numbers must be those under which the data is stored, since a reader
// derives the key from them.
int FmtLibPdfEncEncryptStart(FMTLIBPdfEncHdl* hdl, const FMTLIBPdfObjInfo* obj, int data_type) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: arg err hdl\n");
        return -3;
    }
    if (!obj) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: arg err obj\n");
        return -3;
    }
    if (data_type < 1 || data_type > 3) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: unknown data type(%d)\n", data_type);
        return -3;
    }
    if (obj->objno < 0 || obj->genno < 0) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: objNum(objno=%d, genno=%d) err\n", obj->objno,
                       obj->genno);
        return -3;
    }
    if (hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: stat err\n");
        return -2;
    }
    if (!hdl->key_set) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: stat err(base key is not set)\n");
        return -2;
    }
    // A second start would overwrite the open session's number, vector and data type.
    if (hdl->session >= 0) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: stat err(stream is used)\n");
        return -2;
    }
    if (setEncKey(hdl, obj) < 0) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: setEncKey err\n");
        return -3;
    }
    int algorithm = 0;
    switch (hdl->encrypt_type) {
    case 1:
        algorithm = kSecLibRc4Short;
        break;
    case 2:
        algorithm = kSecLibRc4Long;
        break;
    case 3:
        algorithm = kSecLibAes128Cbc;
        break;
    default:
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: unknown encrypt type(%d)\n", hdl->encrypt_type);
        return -15;
    }
    if (algorithm == kSecLibAes128Cbc) {
        // A fresh vector for every string and stream, from the secure generator.
        if (!kv::crypto::crypto_backend().random_bytes(hdl->iv, 16)) {
            FmtLibPdfTrace("FmtLibPdfEncEncryptStart: SecFmtStartEncryption err(%d)\n", -1);
            return -21;
        }
        // The vector must precede the ciphertext, but there is no output room here. The first
        // proceed call writes it, or the end call if no data came.
        hdl->iv_pending = true;
    }
    int s = SecFmtStartEncryption(algorithm, hdl->obj_key, hdl->obj_key_length,
                                  algorithm == kSecLibAes128Cbc ? hdl->iv : nullptr);
    if (s < 0) {
        hdl->iv_pending = false;
        FmtLibPdfTrace("FmtLibPdfEncEncryptStart: SecFmtStartEncryption err(%d)\n", s);
        return -21;
    }
    hdl->session = s;
    hdl->data_type = data_type;
    return 0;
}

// Encrypts one portion to the start of the room and returns the bytes written, which can be 0 for
// AES until a block is full. The room's pointer and size are not moved, so the caller must account
// for the returned length.
int FmtLibPdfEncEncryptProceed(FMTLIBPdfEncHdl* hdl, FMTLIBPdfRoom* room, const uint8_t* data,
                               int32_t length) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: arg err hdl\n");
        return -3;
    }
    if (!room) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: arg err buf\n");
        return -3;
    }
    if (!room->pBuf) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: arg err buf->pBuf\n");
        return -3;
    }
    if ((!data && length > 0) || length < 0) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: arg err inbuf\n");
        return -3;
    }
    if (hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: stat err\n");
        return -2;
    }
    if (hdl->session < 0) {
        FmtLibPdfTrace(
            "FmtLibPdfEncEncryptProceed: stat err(FmtLibPdfEncEncryptStart is not called)\n");
        return -2;
    }
    // AES may give back up to a block held from the last call.
    const int64_t carry = hdl->encrypt_type == 3 ? 15 : 0;
    // Checked before anything is written, so the call can be repeated with more room. For 100
    // bytes of AES data that means 131 on the first call and 115 on later ones.
    if (hdl->iv_pending && int64_t(length) + 16 + carry > room->size) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: not enough outbufsize(AES Init Vctr) "
                       "(insize=%d, outbufsize=%d)\n",
                       length, room->size);
        return -4;
    }
    if (int64_t(length) + carry > room->size) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: not enough outbufsize(insize=%d, "
                       "outbufsize=%d)\n",
                       length, room->size);
        return -4;
    }
    int32_t at = 0;
    if (hdl->iv_pending) {
        if (!put_out(hdl, room, &at, hdl->iv, 16)) {
            FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: no empty buf(AES Init Vctr)\n");
            return -4;
        }
        hdl->iv_pending = false;
    }
    if (hdl->data_type == 1) {
        // A string is encrypted byte by byte, so that a small buffer can take the output before it
        // is escaped. Escaping can double the length, which the checks above do not count, so
        // put_out() may still run out of room.
        for (int32_t i = 0; i < length; ++i) {
            uint8_t out[32];
            int n = SecFmtProceedEncryption(hdl->session, data + i, 1, out);
            if (n < 0) {
                FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: SecFmtProceedEncryption err(%d)\n", n);
                return -21;
            }
            if (!put_out(hdl, room, &at, out, size_t(n))) {
                // The partial output is wiped, but the cipher has already taken these bytes, so
                // repeating the call would not resume the string correctly.
                std::memset(room->pBuf, 0, size_t(at));
                FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: no empty buf\n");
                return -4;
            }
        }
        return at;
    }
    // An empty portion may still have written the 16 bytes of the vector.
    if (length == 0) {
        return at;
    }
    if (int64_t(at) + length + carry > room->size) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: no empty buf\n");
        return -4;
    }
    int n = SecFmtProceedEncryption(hdl->session, data, length, room->pBuf + at);
    if (n < 0) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptProceed: proceedEncryption err(%d)\n", n);
        return -21;
    }
    return at + n;
}

// Closes the session and writes what the cipher held back: nothing for RC4, one padded block for
// AES. Allow 16 bytes, 32 if no data was passed, and twice that for a string. The session is
// closed before the room is checked, so a call that returned -4 cannot be repeated.
int FmtLibPdfEncEncryptEnd(FMTLIBPdfEncHdl* hdl, FMTLIBPdfRoom* room) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptEnd: arg err hdl\n");
        return -3;
    }
    if (!room || !room->pBuf) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptEnd: arg err buf\n");
        return -3;
    }
    if (hdl->session < 0) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptEnd: stat err(stream is NOT open)\n");
        return -2;
    }
    uint8_t last[32];
    int n = SecFmtEndEncryption(hdl->session, last);
    hdl->session = -1;
    const bool iv = hdl->iv_pending;
    hdl->iv_pending = false;
    if (n < 0) {
        hdl->data_type = 0;
        FmtLibPdfTrace("FmtLibPdfEncEncryptEnd: endEncryption err\n");
        return -21;
    }
    int32_t at = 0;
    // A vector still pending means that no proceed call wrote it. An empty AES stream is then
    // vector plus padding block, the 32 bytes that FmtLibPdfEncStreamLength() gives for length 0.
    bool ok = !iv || put_out(hdl, room, &at, hdl->iv, 16);
    ok = ok && put_out(hdl, room, &at, last, size_t(n));
    std::memset(hdl->iv, 0, 16);
    hdl->data_type = 0;
    if (!ok) {
        FmtLibPdfTrace("FmtLibPdfEncEncryptEnd: not enough buf(in=%d, out=%d)\n", n, room->size);
        return -4;
    }
    return at;
}

// Makes a 16-byte file ID. The same ID must go to FmtLibPdfEncInitInfo() and into the file,
// because a reader needs it to derive a password file key.
int FmtLibPdfEncSetFileID(uint8_t id[16]) {
    if (!id) {
        FmtLibPdfTrace("FmtLibPdfEncSetFileId: arg err\n");
        return -3;
    }
    // Ten 32-bit values from the secure generator, digested with MD5.
    uint8_t values[40];
    if (!kv::crypto::crypto_backend().random_bytes(values, sizeof values)) {
        FmtLibPdfTrace("FmtLibPdfEncSetFileID: secLib err (random)\n");
        return -21;
    }
    return digest(kSecLibMd5, {{values, sizeof values}}, id, "FmtLibPdfEncSetFileID: ");
}
