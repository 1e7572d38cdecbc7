/*
 * Builds, as PDF text, the entries of the form, annotation and signature dictionaries for one
 * signature, and makes the PKCS#7 value over the bytes around it. Text flows from small put
 * helpers into one sink that fills the caller's room first and then a spill file kept per
 * dictionary; a read that returns 6 is called again until it returns 0. The handle's status climbs
 * from 1 (created) through 2 (disks named) to 3 (parameters set), and the reads need 3. Before
 * reading the signature dictionary the caller must have digested the file up to it and asked for
 * its size, because that prediction fixes the layout.
 */
#include "imaging/pdf/formatlib/fmtlib_pdf_signer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"
#include "imaging/pdf/pdf_text.h"

namespace {

constexpr int32_t kLastPart = 59;  // ">", "\n" and the 57-byte byte range line
// The fixed text "/ByteRange [", three spaces and "]" take 16 characters, which leaves 40 digits
// for the four numbers, or ten for each.
constexpr int32_t kRangeLine = 56; // before its line feed
// Blocks of the tail file are read into the signed_data buffer, so this may not exceed
// kFmtLibPdfSignedDataMax.
constexpr int32_t kDigestBlock = 10240;

// Where the signer's bytes go: the room first, then the spill; with neither,
// they are only counted.
struct Dest {
    FMTLIBPdfRoom* room;
    FMTLIBPdfDiskParam* spill;
    // Total bytes put so far, including those that went past the room. It is both the write
    // position in the room and, compared with room->size, the test for whether anything spilled.
    int64_t counter;
};

// Splits the bytes at the end of the room. With a room of 100, counter at 90 and n of 30, ten
// bytes go to the room, twenty to the spill, and counter becomes 120. From then on everything goes
// to the spill, so room followed by spill is the dictionary in order.
int emit(FMTLIBPdfSignerParam_t* h, Dest* d, const uint8_t* bytes, int32_t n, bool digest) {
    if (n <= 0) {
        return 0;
    }
    int32_t in_room = 0;
    if (d->room && d->counter < d->room->size) {
        in_room = int32_t(d->room->size - d->counter) < n ? int32_t(d->room->size - d->counter) : n;
        std::memcpy(d->room->pBuf + d->counter, bytes, size_t(in_room));
    }
    // With neither room nor spill this falls through, and the bytes just add to counter.
    if (in_room < n) {
        if (d->spill) {
            if (FmtLibPdfDiskWrite(d->spill, bytes + in_room, n - in_room) < 0) {
                FmtLibPdfTrace("FmtLibPdfSignerPutDataMain() HDD write error\n");
                return -5;
            }
        } else if (d->room) {
            FmtLibPdfTrace("FmtLibPdfSignerPutDataMain() Internal buffer error\n");
            return -5;
        }
    }
    d->counter += n;
    // The digest gets the whole piece, wherever its bytes were stored, and in the order of the
    // calls; that order has to match the order in the finished file.
    if (digest && FmtLibPdfSigAddDigest(h, bytes, n) < 0) {
        FmtLibPdfTrace("FmtLibPdfSignerPutDataMain() FmtLibPdfSigAddDigest error.\n");
        return -21;
    }
    return 0;
}

// One piece of a dictionary: plain, or encrypted as a string of `obj`.
int put_data(FMTLIBPdfSignerParam_t* h, Dest* d, const uint8_t* data, int32_t length,
             FMTLIBPdfEncHdl* enc, const FMTLIBPdfObjInfo* obj, bool digest) {
    if (!data && length > 0) {
        FmtLibPdfTrace("FmtLibPdfSignerPutDataMain() Data error(inbuf).\n");
        return -3;
    }
    // Without an encryptor the bytes pass through unchanged and obj is not looked at.
    if (!enc) {
        return emit(h, d, data, length, digest);
    }
    if (!obj) {
        FmtLibPdfTrace("FmtLibPdfSignerPutDataMain() Data error(ObjInfo).\n");
        return -3;
    }
    // A counting run does not start the encryptor; it adds an upper bound. An empty string counts
    // as 64 bytes and the 23-character date as (1 + 2) * 32 = 96. What the real text falls short
    // of this is made up later by padding.
    if (!d->room && !d->spill) {
        // The largest form the escaped ciphertext can take.
        d->counter += (int64_t(length) / 16 + 2) * 32;
        return 0;
    }
    if (FmtLibPdfEncEncryptStart(enc, obj, 1) < 0) {
        FmtLibPdfTrace("FmtLibPdfSignerPutDataMain() Encryptor error(start).\n");
        return -21;
    }
    // Input goes in 48 bytes at a time; even with every byte doubled by escaping that is 96 bytes
    // of output, which fits this buffer.
    uint8_t buf[128];
    FMTLIBPdfRoom piece{int32_t(sizeof buf), buf};
    for (int32_t at = 0; at < length; at += 48) {
        const int32_t n = length - at < 48 ? length - at : 48;
        int out = FmtLibPdfEncEncryptProceed(enc, &piece, data + at, n);
        // The digest is taken of the encrypted bytes, as they stand in the file, not of the plain
        // text.
        int r = out < 0 ? out : emit(h, d, buf, out, digest);
        if (r < 0) {
            // The encryption that was started is ended on failure too; what it yields here is
            // dropped and the first error is returned.
            FmtLibPdfEncEncryptEnd(enc, &piece);
            return r;
        }
    }
    // Ending yields the remaining output, which belongs to the string as well. For an empty text
    // the loop above does not run, and this is the whole string.
    int out = FmtLibPdfEncEncryptEnd(enc, &piece);
    return out < 0 ? out : emit(h, d, buf, out, digest);
}

// The length comes from strlen, so the text cannot hold a zero byte. Digesting is off by default
// because the field and annotation dictionaries are not digested here; the signature dictionary
// asks for it.
int put_word(FMTLIBPdfSignerParam_t* h, Dest* d, const char* text, bool digest = false,
             FMTLIBPdfEncHdl* enc = nullptr, const FMTLIBPdfObjInfo* obj = nullptr) {
    if (!text) {
        FmtLibPdfTrace("FmtLibPdfSignerPutWordMain() Data error(inbuf).\n");
        return -3;
    }
    int r = put_data(h, d, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)), enc,
                     obj, digest);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSignerPutWordMain() error.\n");
    }
    return r;
}

// The attribute counts parameters from one: the format is the fourth and its arguments start at
// the fifth, which lets the compiler check them.
int put_format(FMTLIBPdfSignerParam_t* h, Dest* d, bool digest, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int put_format(FMTLIBPdfSignerParam_t* h, Dest* d, bool digest, const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    // A result longer than 127 characters would be cut without an error, so this is for short
    // lines such as object references.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return put_word(h, d, line, digest);
}

// A delivery from the spill into the room: 6 while some remains, else 0
// with the spill deleted and the dictionary marked delivered.
int deliver_spill(FMTLIBPdfDiskParam* spill, FMTLIBPdfRoom* room, int32_t* out_size, bool* done,
                  const char* who) {
    // Stays 0 when the spill's status is below 3, and control then goes straight to the deletion
    // and the delivered flag.
    int32_t left = 0;
    if (spill->status >= 3 && FmtLibPdfDiskGetSize(spill, &left) == 0 && left > 0 &&
        room->size > int32_t(*out_size)) {
        // The value in out_size is also the fill mark of the room: spilled bytes are placed behind
        // what is already there, and a full room is not read into.
        int n = FmtLibPdfDiskRead(spill, room->pBuf + *out_size, room->size - *out_size);
        if (n < 0) {
            FmtLibPdfTrace("%s() HDD error.\n", who);
            return n;
        }
        *out_size += n;
        // Asked again after the read, so that the choice between 6 and 0 rests on what is still
        // waiting.
        FmtLibPdfDiskGetSize(spill, &left);
    }
    if (left > 0) {
        // The caller empties the room and calls the same read again. A 250-byte dictionary with a
        // room of 100 comes as 100 bytes with 6, 100 bytes with 6, then 50 bytes with 0.
        return 6;
    }
    if (FmtLibPdfDiskDelete(spill) < 0) {
        FmtLibPdfTrace("%s() DiskDelete err\n", who);
        return -10;
    }
    *done = true;
    return 0;
}

// This is how a read tells a continuation from a first call: the handle has no flag for a
// half-delivered dictionary, just the bytes waiting in its spill.
bool spill_pending(FMTLIBPdfDiskParam* spill) {
    int32_t left = 0;
    return spill->status >= 3 && FmtLibPdfDiskGetSize(spill, &left) == 0 && left > 0;
}

// The copy belongs to the caller and is released with free(); null means the memory ran out.
char* copy_text(const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// Takes the handle back to status 2 while keeping its disks and its signed_data buffer for reuse.
// It forgets the session number without ending the session, so a caller with an open session must
// end it first.
void clear_handle(FMTLIBPdfSignerParam_t* h) {
    FmtLibPdfDiskDelete(h->field_disk);
    FmtLibPdfDiskDelete(h->annot_disk);
    FmtLibPdfDiskDelete(h->sig_disk);
    FmtLibPdfDiskClose(h->read_disk);
    h->field_done = h->annot_done = h->sig_done = h->digest_closed = false;
    h->type_of_signature = h->type_of_timestamp = 0;
    h->sel_type = 0;
    h->cert_num = 0;
    h->index = 0;
    h->tib = 0;
    // These strings are what names points to, and names is in turn what selection points to, so
    // all of them are reset together.
    std::free(h->issuer);
    std::free(h->serial);
    h->issuer = h->serial = nullptr;
    h->names = {};
    h->selection = {};
    // Session numbers from 0 up count as open, so "none" has to be negative.
    h->session = -1;
    std::memset(h->date, 0, sizeof h->date);
    h->reserved = 0;
    h->predicted_first = 0;
    h->padding = 0;
    std::memset(h->range, 0, sizeof h->range);
    // Becomes the length of the first signed range, so a new signature has to count from zero
    // again.
    h->digested = 0;
    std::memset(h->last, 0, sizeof h->last);
    h->last_length = 0;
    h->status = 2;
}

// Status 3 is set only at the successful exits. After a failure the handle stays at 2, and any
// copied string or started session remains in it for the next init, cancel or destroy to release.
int set_param(FMTLIBPdfSignerParam_t* h, const FMTLIBPdfSigParam* sig, int32_t tib,
              const FMTLIBPdfTime* time) {
    // Type 0 needs no certificate, session or date; reserved stays 0 and session stays -1, and the
    // field and annotation dictionaries can still be read.
    if (sig->type_of_signature == 0) {
        h->status = 3;
        return 0;
    }
    if (sig->type_of_signature == 2) {
        FmtLibPdfTrace(
            "FmtLibPdfSigSetParam(type_of_signature) sorry... MDP is not implemented.\n");
        return -23;
    }
    if (sig->type_of_signature != 1) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam(type_of_signature) invalid error.\n");
        return -23;
    }
    if (!sig->certificate) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam() Data error(sig_param->certificate).\n");
        return -3;
    }
    if (sig->type_of_timestamp == 1) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam(type_of_timestamp) sorry... TimeStamp is not "
                       "implemented.\n");
        return -23;
    }
    if (sig->type_of_timestamp != 0) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam(type_of_timestamp) invalid error.\n");
        return -23;
    }
    const FMTLIBPdfCertificate* c = sig->certificate;
    if (c->type != 1 && c->type != 2) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam(certificate) invalid type error.\n");
        return -22;
    }
    // Exactly one certificate is accepted, which is why reading index[0] alone is enough below.
    if (c->certNum != 1) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam(certificate) invalid certNum error.\n");
        return -22;
    }
    // Type 1 picks the certificate by index and needs a non-zero tib; type 2 picks it by issuer
    // and serial, and tib is then not checked.
    if (c->type == 1) {
        if (!c->index) {
            FmtLibPdfTrace("FmtLibPdfSigSetParam(certificate) invalid index error.\n");
            return -22;
        }
        if (tib == 0) {
            FmtLibPdfTrace("FmtLibPdfSigSetParam(certificate) invalid tib error.\n");
            return -22;
        }
        h->index = c->index[0];
    } else {
        if (!c->issuerAndSerial) {
            FmtLibPdfTrace(
                "FmtLibPdfSigSetParam(certificate) invalid issuerAndSerial error(NULL).\n");
            return -22;
        }
        if (!c->issuerAndSerial->issuer || !c->issuerAndSerial->serial) {
            FmtLibPdfTrace("FmtLibPdfSigSetParam(certificate) invalid issuerAndSerial error.\n");
            return -22;
        }
        // The handle keeps its own copies, so the certificate description does not have to outlive
        // this call.
        h->issuer = copy_text(c->issuerAndSerial->issuer);
        h->serial = copy_text(c->issuerAndSerial->serial);
        // If one copy succeeded and the other failed, the good one stays in the handle and is
        // freed with it.
        if (!h->issuer || !h->serial) {
            FmtLibPdfTrace("FmtLibPdfSigSetParam() malloc() error(issuerAndSerial).\n");
            return -1;
        }
    }
    h->type_of_signature = 1;
    h->sel_type = c->type;
    h->cert_num = c->certNum;
    h->tib = tib;
    h->names = {h->issuer, h->serial};
    // The selection points into the handle itself, not at a local, so the pointer stays good for
    // as long as the handle keeps these parameters.
    h->selection = {c->type, c->certNum, c->type == 2 ? &h->names : nullptr};
    // The size is needed before anything is signed, because the gap for the signature has to be
    // fixed while its content is still unknown.
    int size =
        SecFmtGetPKCS7SignedDataSize(&h->selection, kSecFmtSha1SignedData, 1, nullptr, nullptr);
    if (size < 0) {
        FmtLibPdfTrace(
            "FmtLibPdfSigCreatePKCS7() SecuLib SecFmtGetPKCS7SignedDataSize error. Size = %d\n",
            size);
        return -21;
    }
    // The finished signature is written into signed_data, whose size is fixed, so a larger one
    // must be refused before a session is started.
    if (size > kFmtLibPdfSignedDataMax) {
        FmtLibPdfTrace("FmtLibPdfSigCreatePKCS7() Data size is too large!\n");
        return -3;
    }
    // Counted in hexadecimal digits, two per byte: a size of 2000 reserves 4000 characters between
    // "<" and ">".
    h->reserved = size * 2;
    int s = SecFmtStartPKCS7SignedData(&h->selection, kSecFmtSha1SignedData, 1);
    if (s < 0) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam() SecuLib SecFmtStartPKCS7SignedData error.\n");
        return -21;
    }
    // Stored before the time is checked, so that a failure further down still leaves the open
    // session where it can be found and ended.
    h->session = s;
    if (!time) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam() Data error(time).\n");
        return -3;
    }
    int r = FmtLibPdfSigConv2Date(time, h->date);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigSetParam() Date error.\n");
        return r;
    }
    h->status = 3;
    return 0;
}

// An object reference a dictionary names: a number from 1 and a generation.
bool invalid(const FMTLIBPdfObjInfo* o) {
    return !o || o->objno < 1 || o->genno < 0;
}

// "<key>(" and `text` as a string (encrypted for `self` with an encryptor),
// then ")\n".
int put_string(FMTLIBPdfSignerParam_t* h, Dest* d, const char* key, const char* text,
               FMTLIBPdfEncHdl* enc, const FMTLIBPdfObjInfo* self, bool digest = false) {
    // In these chains the first negative result is carried through: later puts are skipped and the
    // caller gets the original error.
    int r = put_word(h, d, key, digest);
    r = r < 0 ? r : put_word(h, d, "(", digest);
    // Just the text between the parentheses is encrypted. Nothing here escapes plain text, so it
    // must hold no backslash or unbalanced parenthesis; the callers pass literals or the formatted
    // date.
    r = r < 0 ? r : put_word(h, d, text, digest, enc, self);
    return r < 0 ? r : put_word(h, d, ")\n", digest);
}

// The first part, up to "/Contents"; "<" follows undigested.
int anterior_half(FMTLIBPdfSignerParam_t* h, Dest* d, FMTLIBPdfEncHdl* enc,
                  const FMTLIBPdfObjInfo* self) {
    // A counting run must leave the digest alone, or the first part would be signed twice and the
    // digested count would be too high.
    const bool dg = d->room || d->spill;
    int r = put_word(h, d, "/Filter /QOLM.ZT.PPKMS\n", dg);
    // This name has to agree with the kSecFmtSha1SignedData type that the session was started
    // with.
    r = r < 0 ? r : put_word(h, d, "/SubFilter /adbe.pkcs7.sha1\n", dg);
    r = r < 0 ? r : put_word(h, d, "/Type /Sig\n", dg);
    r = r < 0 ? r : put_string(h, d, "/Name", "", enc, self, dg);
    r = r < 0 ? r : put_string(h, d, "/M", h->date, enc, self, dg);
    r = r < 0 ? r : put_word(h, d, "/Contents", dg);
    // The gap between the two signed ranges starts at "<" itself, so this byte is put but not
    // digested.
    return r < 0 ? r : put_word(h, d, "<", false);
}

// The signature value as lower-case hexadecimal, 64 bytes a piece.
int create_pkcs7(FMTLIBPdfSignerParam_t* h, Dest* d) {
    // The buffer has just served for reading the tail file. Zeroing it also makes a signature
    // shorter than the reserved size end in "00" digits, so the gap is filled exactly.
    std::memset(h->signed_data, 0, kFmtLibPdfSignedDataMax);
    int r = SecFmtEndPKCS7SignedData(h->session, h->signed_data);
    // Cleared before the result is looked at, so that a failed end is not followed by a second one
    // from cancel or destroy.
    h->session = -1;
    // From now on FmtLibPdfSigAddDigest refuses data, even while the dictionary is still waiting
    // in the spill.
    h->digest_closed = true;
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigCreatePKCS7() SecuLib SecFmtEndPKCS7SignedData error\n");
        return -21;
    }
    static const char kHex[] = "0123456789abcdef";
    const int32_t bytes = h->reserved / 2;
    for (int32_t at = 0; at < bytes; at += 64) {
        char piece[129];
        const int32_t n = bytes - at < 64 ? bytes - at : 64;
        for (int32_t i = 0; i < n; ++i) {
            // The high half comes first: a byte of 0x3f is written as "3f".
            piece[2 * i] = kHex[h->signed_data[at + i] >> 4];
            piece[2 * i + 1] = kHex[h->signed_data[at + i] & 15];
        }
        // Not digested, since a signature cannot cover its own value.
        r = emit(h, d, reinterpret_cast<const uint8_t*>(piece), 2 * n, false);
        if (r < 0) {
            return r;
        }
    }
    return 0;
}

// ">", "\n" and the byte range line into h->last; the last two digested.
int last_half(FMTLIBPdfSignerParam_t* h, bool digest) {
    char line[80];
    int n =
        std::snprintf(line, sizeof line, "/ByteRange [%lld %lld %lld %lld]", (long long)h->range[0],
                      (long long)h->range[1], (long long)h->range[2], (long long)h->range[3]);
    // A longer line would break the fixed 59-byte length that the size prediction and the second
    // range both rely on.
    if (n < 0 || n > kRangeLine) {
        FmtLibPdfTrace("FmtLibPdfSigCreateLastHalf() sprintf error\n");
        return -5;
    }
    // Spaces fill the line behind "]", so this part has the same length whatever the numbers are.
    std::memset(h->last, ' ', sizeof h->last);
    h->last[0] = '>';
    h->last[1] = '\n';
    std::memcpy(h->last + 2, line, size_t(n));
    h->last[2 + kRangeLine] = '\n';
    h->last_length = kLastPart;
    if (digest) {
        // Starts behind ">", which still belongs to the unsigned gap. That leaves 58 bytes, the
        // same 58 that the caller counts into range[3].
        int r =
            FmtLibPdfSigAddDigest(h, reinterpret_cast<const uint8_t*>(h->last + 1), kLastPart - 1);
        if (r < 0) {
            return r;
        }
    }
    return 0;
}

// Makes the filler that brings the dictionary up to its predicted size. With a null d the filler
// is digested, otherwise it is written undigested; both runs must yield the same bytes or the
// signature would not match the file.
int padding_bytes(FMTLIBPdfSignerParam_t* h, Dest* d, bool digest) {
    if (h->padding <= 0) {
        return 0;
    }
    char pad[512];
    int32_t left = h->padding;
    while (left > 0) {
        const int32_t n = left < int32_t(sizeof pad) ? left : int32_t(sizeof pad);
        std::memset(pad, ' ', size_t(n));
        // The line feed goes at the very end: padding of 600 is 512 spaces, then 87 spaces and the
        // line feed.
        if (left == n) {
            pad[n - 1] = '\n';
        }
        int r = d ? emit(h, d, reinterpret_cast<const uint8_t*>(pad), n, false)
                  : FmtLibPdfSigAddDigest(h, reinterpret_cast<const uint8_t*>(pad), n);
        if (r < 0) {
            return r;
        }
        (void)digest;
        left -= n;
    }
    return 0;
}

// What a dictionary read is handed: the handle, the room and the size out,
// each failing with the messages of `who` (the room's are the AcroForm's,
// which every dictionary read reports).
int check_call(FMTLIBPdfSignerParam_t* h, FMTLIBPdfRoom* room, int32_t* out_size, const char* who) {
    if (!h) {
        FmtLibPdfTrace("%s() Data error(sighdl).\n", who);
        return -3;
    }
    if (!room) {
        FmtLibPdfTrace("FmtLibPdfSigReadFieldDic() Data error(buf).\n");
        return -3;
    }
    if (!room->pBuf) {
        FmtLibPdfTrace("FmtLibPdfSigReadFieldDic() Data error(buf->pBuf).\n");
        return -3;
    }
    // Once the arguments pass, the size is set to 0, so a later refusal reports no bytes and a
    // continued delivery starts at the beginning of the room.
    if (!out_size) {
        FmtLibPdfTrace("%s() Data error(out_size).\n", who);
        return -3;
    }
    *out_size = 0;
    return 0;
}

// With an encryptor, the object whose strings the dictionary holds.
bool self_missing(FMTLIBPdfEncHdl* enc, const FMTLIBPdfObjInfo* self, const char* who) {
    // Without an encryptor self is not used and may be null.
    if (enc && invalid(self)) {
        FmtLibPdfTrace("%s() Data error(ObjInfo).\n", who);
        return true;
    }
    return false;
}

// The dictionary a read delivers: the function's name in the trace and its
// status failure's text, the spill file and the delivered flag.
struct Dictionary {
    const char* who;
    const char* status_error;
    FMTLIBPdfDiskParam* spill;
    // Points at the flag in the handle, so the mark outlasts this short-lived description.
    bool* done;
};

// A read over a handle with its parameters set: 1 when the dictionary is to
// be made now; else the delivery of what an earlier call spilled, or the
// failure.
int resume(FMTLIBPdfSignerParam_t* h, const Dictionary& dict, FMTLIBPdfRoom* room,
           int32_t* out_size) {
    if (h->status != 3) {
        FmtLibPdfTrace("%s", dict.status_error);
        return -2;
    }
    // A dictionary is delivered once per set of parameters; clear_handle takes the flag back.
    if (*dict.done) {
        FmtLibPdfTrace("%s() Status error. Already Read This Dictionary!\n", dict.who);
        return -2;
    }
    // A continuation copies from the spill. The object references and the encryptor passed again
    // are checked but no longer shape the text.
    if (spill_pending(dict.spill)) {
        return deliver_spill(dict.spill, room, out_size, dict.done, dict.who);
    }
    // Kept apart from 0, 6 and the negative errors, all of which the callers hand straight back.
    return 1;
}

// The dictionary made into `d` (`r` how that went) handed over: 6 while the
// spill holds more than the room took, 0 once all is delivered.
int hand_over(const Dictionary& dict, const Dest& d, FMTLIBPdfRoom* room, int32_t* out_size,
              int r) {
    if (r < 0) {
        FmtLibPdfTrace("%s() HDD error.\n", dict.who);
        return r;
    }
    *out_size = int32_t(d.counter < room->size ? d.counter : room->size);
    // With a room of 100 and 250 bytes made, the room is full and 150 bytes wait in the spill.
    // Exactly 100 bytes made is a complete delivery and goes on below.
    if (d.counter > room->size) {
        return 6;
    }
    // Nothing spilled in this case; the call deletes the spill and marks the dictionary as
    // delivered.
    return deliver_spill(dict.spill, room, out_size, dict.done, dict.who);
}

} // namespace

// Writes 23 characters and a terminating zero. A clock of 0 with a timezone of 540 gives
// D:19700101090000+09'00'.
int FmtLibPdfSigConv2Date(const FMTLIBPdfTime* time, char out[24]) {
    if (!time) {
        FmtLibPdfTrace("FmtLibPdfSigConv2Date() Data error(time).\n");
        return -3;
    }
    if (!out) {
        FmtLibPdfTrace("FmtLibPdfSigConv2Date() Data error(out_data).\n");
        return -3;
    }
    // The offset is in minutes, positive for zones ahead of UTC.
    const int32_t m = time->timezone;
    // The limit keeps the hours of the offset at two digits: 2460 / 60 is 41.
    if (m < -2460 || m > 2460) {
        FmtLibPdfTrace("FmtLibPdfSigConv2Date() Data error(time->timezone).\n");
        return -23;
    }
    // The clock shifted by the offset, broken down without the process's own
    // zone: the text is then the local time of the zone it names, whatever
    // TZ this process runs under.
    const time_t t = time_t(time->clock) + time_t(m) * 60;
    // The range checks make sure that each number fits the width it has in the text, which the
    // fixed length of 23 depends on.
    struct tm st {};
    if (!gmtime_r(&t, &st) || st.tm_mon < 0 || st.tm_mon > 11 || st.tm_mday < 1 ||
        st.tm_mday > 31 || st.tm_hour < 0 || st.tm_hour > 23 || st.tm_min < 0 || st.tm_min > 59 ||
        st.tm_sec < 0 || st.tm_sec > 61 || st.tm_wday < 0 || st.tm_wday > 6 || st.tm_yday < 0 ||
        st.tm_yday > 365 || st.tm_year + 1900 > 9999 || st.tm_year + 1900 < 0) {
        FmtLibPdfTrace("FmtLibPdfSigConv2Date() Data error(t_st).\n");
        return -23;
    }
    // The sign is printed on its own, so the division works on the magnitude: -210 becomes
    // -03'30'.
    const int a = m < 0 ? -m : m;
    char text[64];
    std::snprintf(text, sizeof text, "D:%4d%02d%02d%02d%02d%02d%c%02d'%02d'", st.tm_year + 1900,
                  st.tm_mon + 1, st.tm_mday, st.tm_hour, st.tm_min, st.tm_sec, m < 0 ? '-' : '+',
                  a / 60, a % 60);
    std::memcpy(out, text, 23);
    out[23] = '\0';
    return 0;
}

// The handle is passed out only when everything was obtained; on failure *hdl is left untouched.
int FmtLibPdfSigCreate(FMTLIBPdfSignerParam_t** hdl) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfSigCreate() Data error(hdl).\n");
        return -3;
    }
    // Zeroed memory matters here: disks that were not reached stay null, and the cleanup below can
    // tell them apart.
    auto* h = static_cast<FMTLIBPdfSignerParam_t*>(std::calloc(1, sizeof(FMTLIBPdfSignerParam_t)));
    if (!h) {
        FmtLibPdfTrace("FmtLibPdfSigCreate() malloc() error(FMTLIBPdfSignerParam_t).\n");
        return -1;
    }
    h->signed_data = static_cast<uint8_t*>(std::calloc(1, kFmtLibPdfSignedDataMax));
    int r = h->signed_data ? 0 : -1;
    // The loop goes over the addresses of the pointers so that they can be filled in, and after
    // the first failure the remaining ones are skipped.
    for (FMTLIBPdfDiskParam** d : {&h->field_disk, &h->annot_disk, &h->sig_disk, &h->read_disk}) {
        if (r == 0) {
            r = FmtLibPdfDiskInit(d);
        }
    }
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigCreate() HDD error.\n");
        for (FMTLIBPdfDiskParam* d : {h->field_disk, h->annot_disk, h->sig_disk, h->read_disk}) {
            if (d) {
                FmtLibPdfDiskEnd(d);
            }
        }
        std::free(h->signed_data);
        std::free(h);
        return r;
    }
    h->status = 1;
    // The zero from calloc would pass for an open session.
    h->session = -1;
    *hdl = h;
    return 0;
}

// Allowed once, right after creation. If a disk fails, status stays 1 and the call can be
// repeated.
int FmtLibPdfSigDiskInit(FMTLIBPdfSignerParam_t* hdl, int number, const char* folder) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfSigDiskInit() Data error(hdl).\n");
        return -3;
    }
    if (hdl->status != 1) {
        FmtLibPdfTrace("FmtLibPdfSigDiskInit() Status error.\n");
        return -2;
    }
    struct {
        FMTLIBPdfDiskParam* disk;
        const char* name;
        const char* message;
    } disks[] = {
        {hdl->field_disk, "fmtl_pdf_signerfield.tmp", "FmtLibPdfSigDiskInit(field) HDD error.\n"},
        {hdl->annot_disk, "fmtl_pdf_signerannot.tmp", "FmtLibPdfSigDiskInit(annot)  HDD error.\n"},
        {hdl->sig_disk, "fmtl_pdf_signersig.tmp", "FmtLibPdfSigDiskInit(sig) HDD error.\n"},
        {hdl->read_disk, "fmtl_pdf_signerread.tmp", "FmtLibPdfSigDiskInit(read) HDD error.\n"},
    };
    for (auto& d : disks) {
        int r = FmtLibPdfDiskSetParam(d.disk, number, folder, d.name);
        // The three spills are emptied, so that a file of that name from an earlier run is not
        // taken for output waiting to be delivered. The read disk is left out: it is later opened
        // on the tail file the caller names.
        if (r == 0 && d.disk != hdl->read_disk) {
            r = FmtLibPdfDiskDelete(d.disk);
        }
        if (r < 0) {
            FmtLibPdfTrace("%s", d.message);
            return r;
        }
    }
    hdl->status = 2;
    return 0;
}

int FmtLibPdfSigDestroy(FMTLIBPdfSignerParam_t* hdl) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfSigDestroy() Data error(hdl).\n");
        return -3;
    }
    // The session writes its result into signed_data, so it has to be ended before that buffer is
    // freed. The result itself is discarded.
    if (hdl->session >= 0) {
        SecFmtEndPKCS7SignedData(hdl->session, hdl->signed_data);
    }
    for (FMTLIBPdfDiskParam* d : {hdl->field_disk, hdl->annot_disk, hdl->sig_disk}) {
        if (d->status >= 2) {
            FmtLibPdfDiskDelete(d);
        }
        FmtLibPdfDiskEnd(d);
    }
    if (hdl->read_disk->status >= 2) {
        FmtLibPdfDiskClose(hdl->read_disk);
    }
    FmtLibPdfDiskEnd(hdl->read_disk);
    std::free(hdl->issuer);
    std::free(hdl->serial);
    std::free(hdl->signed_data);
    std::free(hdl);
    return 0;
}

// Can be repeated on a handle in status 2 or 3; whatever an earlier signature left, including
// undelivered spills, is dropped first.
int FmtLibPdfSigInitInfo(FMTLIBPdfSignerParam_t* hdl, const FMTLIBPdfSigParam* sig, int32_t tib,
                         const FMTLIBPdfTime* time) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfSigInitInfo() Data error(hdl).\n");
        return -3;
    }
    if (!sig) {
        FmtLibPdfTrace("FmtLibPdfSigInitInfo() Data error(sig_param).\n");
        return -3;
    }
    if (hdl->status != 2 && hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfSigInitInfo() Status error.\n");
        return -2;
    }
    // Has to come before clear_handle, which overwrites the session number.
    if (hdl->session >= 0) {
        SecFmtEndPKCS7SignedData(hdl->session, hdl->signed_data);
    }
    clear_handle(hdl);
    int r = set_param(hdl, sig, tib, time);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigInitInfo() SetInfo error.\n");
    }
    return r;
}

int FmtLibPdfSigCancel(FMTLIBPdfSignerParam_t* hdl) {
    if (!hdl || (hdl->status != 2 && hdl->status != 3)) {
        FmtLibPdfTrace("FmtLibPdfSigCancel() Status error.\n");
        return hdl ? -2 : -3;
    }
    int result = 0;
    if (hdl->session >= 0) {
        std::memset(hdl->signed_data, 0, kFmtLibPdfSignedDataMax);
        if (SecFmtEndPKCS7SignedData(hdl->session, hdl->signed_data) < 0) {
            FmtLibPdfTrace("FmtLibPdfSigCancel() SecuLib SecFmtEndPKCS7SignedData error\n");
            // The error is remembered, not returned at once, so the handle is cleared and usable
            // again even if the session ended badly.
            result = -21;
        }
        hdl->session = -1;
    }
    clear_handle(hdl);
    return result;
}

// Makes the entries of the form dictionary without the enclosing "<<" and ">>", which are left to
// the caller. The first call makes the whole text; further calls deliver what did not fit.
int FmtLibPdfSigReadFieldDic(FMTLIBPdfSignerParam_t* hdl, FMTLIBPdfRoom* room, int32_t* out_size,
                             FMTLIBPdfEncHdl* enc, const FMTLIBPdfObjInfo* fields,
                             const FMTLIBPdfObjInfo* self) {
    const char* who = "FmtLibPdfSigReadFieldDic";
    if (int r = check_call(hdl, room, out_size, who); r < 0) {
        return r;
    }
    if (invalid(fields)) {
        FmtLibPdfTrace("FmtLibPdfSigReadFieldDic() Data error(FieldArrayObjInfo).\n");
        return -3;
    }
    if (self_missing(enc, self, who)) {
        return -3;
    }
    const Dictionary dict{who, "FmtLibPdfSigReadFieldDic() Status error.\n", hdl->field_disk,
                          &hdl->field_done};
    if (int r = resume(hdl, dict, room, out_size); r != 1) {
        return r;
    }
    Dest d{room, hdl->field_disk, 0};
    int r = put_format(hdl, &d, false, "/Fields %d %d R\n", fields->objno, fields->genno);
    // The /Helv font named here is defined in the /DR resources that follow.
    r = r < 0 ? r : put_string(hdl, &d, "/DA", "/Helv 0 Tf 0 g ", enc, self);
    r = r < 0 ? r : put_word(hdl, &d, "/DR <<\n");
    r = r < 0 ? r : put_word(hdl, &d, "/Font <<\n");
    r = r < 0 ? r
              : put_word(hdl, &d,
                         "/Helv <</Subtype/Type1/Name/Helv/BaseFont/Helvetica/Type/Font>>\n");
    r = r < 0 ? r
              : put_word(hdl, &d,
                         "/ZaDb <</Subtype/Type1/Name/ZaDb/BaseFont/ZapfDingbats/Type/Font>>\n");
    // Closes /Font; the next line closes /DR.
    r = r < 0 ? r : put_word(hdl, &d, ">>\n");
    r = r < 0 ? r : put_word(hdl, &d, ">>\n");
    // In PDF, 3 combines the flag for existing signatures (1) with the one for append-only saving
    // (2).
    r = r < 0 ? r : put_format(hdl, &d, false, "/SigFlags %d\n", 3);
    return hand_over(dict, d, room, out_size, r);
}

// Makes the entries of the widget that is field and annotation in one, again without the enclosing
// brackets. It refers to the signature dictionary through value.
int FmtLibPdfSigReadAnnotDic(FMTLIBPdfSignerParam_t* hdl, FMTLIBPdfRoom* room, int32_t* out_size,
                             FMTLIBPdfEncHdl* enc, const FMTLIBPdfObjInfo* page,
                             const FMTLIBPdfObjInfo* value, const FMTLIBPdfObjInfo* appea,
                             const double* rect, const FMTLIBPdfObjInfo* self) {
    const char* who = "FmtLibPdfSigReadAnnotDic";
    if (int r = check_call(hdl, room, out_size, who); r < 0) {
        return r;
    }
    if (invalid(page)) {
        FmtLibPdfTrace("FmtLibPdfSigReadAnnotDic() Data error(PageObjInfo).\n");
        return -3;
    }
    if (invalid(value)) {
        FmtLibPdfTrace("FmtLibPdfSigReadAnnotDic() Data error(ValueObjInfo).\n");
        return -3;
    }
    if (!rect) {
        FmtLibPdfTrace("FmtLibPdfSigReadAnnotDic() Data error(rectangle).\n");
        return -3;
    }
    if (self_missing(enc, self, who)) {
        return -3;
    }
    // The appearance is optional: null or an object number of 0 means none, and just negative
    // numbers are errors.
    if (appea && (appea->objno < 0 || appea->genno < 0)) {
        FmtLibPdfTrace("FmtLibPdfSigReadAnnotDic() Data error(AppeaObjInfo).\n");
        return -3;
    }
    const Dictionary dict{who, "FmtLibPdfSigReadAnnotDic() Status error.\n", hdl->annot_disk,
                          &hdl->annot_done};
    if (int r = resume(hdl, dict, room, out_size); r != 1) {
        return r;
    }
    Dest d{room, hdl->annot_disk, 0};
    int r = put_word(hdl, &d, "/Type /Annot\n");
    r = r < 0 ? r : put_format(hdl, &d, false, "/Subtype /%s\n", "Widget");
    // In PDF, 132 is the sum of the annotation flags Print (4) and Locked (128).
    r = r < 0 ? r : put_format(hdl, &d, false, "/F %d\n", 132);
    RstPDFText field;
    field.add("/Rect [ ");
    for (int i = 0; i < 4; ++i) {
        field.fixed(rect[i], 0, 2).add(' ');
    }
    field.add("]\n");
    r = r < 0 ? r : put_word(hdl, &d, field.str().c_str());
    r = r < 0 ? r : put_word(hdl, &d, "/FT /Sig\n");
    r = r < 0 ? r : put_format(hdl, &d, false, "/P %d %d R\n", page->objno, page->genno);
    r = r < 0 ? r : put_string(hdl, &d, "/T", "Signature1", enc, self);
    r = r < 0 ? r : put_format(hdl, &d, false, "/V %d %d R\n", value->objno, value->genno);
    r = r < 0 ? r : put_word(hdl, &d, "/MK <<>>\n");
    // A width or a height is enough to count as an area. A rectangle of 10 10 10 10 has neither,
    // and gets no /DA or /AP even when an appearance object is given.
    const bool has_area = rect[2] - rect[0] != 0 || rect[3] - rect[1] != 0;
    if (r == 0 && has_area && appea && appea->objno > 0) {
        r = put_string(hdl, &d, "/DA", "/Helv 0 Tf 0 g ", enc, self);
        r = r < 0 ? r : put_word(hdl, &d, "/AP<<\n");
        r = r < 0 ? r : put_format(hdl, &d, false, "/N %d %d R\n", appea->objno, appea->genno);
        r = r < 0 ? r : put_word(hdl, &d, ">>\n");
    }
    return hand_over(dict, d, room, out_size, r);
}

// Needed before FmtLibPdfSigReadSigDic, which checks its first part against the length stored
// here. The encryptor must be given here if it is given there, because encrypted strings are
// counted larger.
int FmtLibPdfSigGetSigDicSize(FMTLIBPdfSignerParam_t* hdl, int32_t* size, FMTLIBPdfEncHdl* enc,
                              const FMTLIBPdfObjInfo* self) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfSigGetSigDicSize() Data error(sighdl).\n");
        return -3;
    }
    if (!size) {
        FmtLibPdfTrace("FmtLibPdfSigGetSigDicSize() Data error(size).\n");
        return -3;
    }
    if (self_missing(enc, self, "FmtLibPdfSigGetSigDicSize")) {
        return -3;
    }
    if (hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfSigGetSigDicSize() Status error.\n");
        return -2;
    }
    // Neither room nor spill, so the first part is measured without being written or digested.
    // With plain strings and a 23-character date it is 108 bytes; with 4000 reserved, the total is
    // 108 + 4000 + 59 = 4167.
    Dest d{nullptr, nullptr, 0};
    int r = anterior_half(hdl, &d, enc, self);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigGetSigDicSize() CreateAnteriorHalf error.\n");
        return r;
    }
    // "<" is counted in the first part.
    hdl->predicted_first = int32_t(d.counter);
    *size = int32_t(d.counter + hdl->reserved + kLastPart);
    return 0;
}

// The bytes of the file before this dictionary must already be digested. The parts behind the
// signature are digested before the signature is made, though they are written after it, so the
// order of the steps here is not the order of the text.
int FmtLibPdfSigReadSigDic(FMTLIBPdfSignerParam_t* hdl, FMTLIBPdfRoom* room, int32_t* out_size,
                           FMTLIBPdfEncHdl* enc, const char* tail_path,
                           const FMTLIBPdfObjInfo* self) {
    const char* who = "FmtLibPdfSigReadSigDic";
    if (int r = check_call(hdl, room, out_size, who); r < 0) {
        return r;
    }
    if (!tail_path) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() Data error(filePath).\n");
        return -3;
    }
    if (self_missing(enc, self, who)) {
        return -3;
    }
    const Dictionary dict{who, " FmtLibPdfSigReadSigDic() Status error.\n", hdl->sig_disk,
                          &hdl->sig_done};
    if (int r = resume(hdl, dict, room, out_size); r != 1) {
        return r;
    }
    Dest d{room, hdl->sig_disk, 0};
    int r = anterior_half(hdl, &d, enc, self);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() CreateAnteriorHalf error.\n");
        return r;
    }
    // A first part longer than predicted would move everything behind it. This also catches a read
    // without a size request, as the prediction is then still 0.
    if (d.counter > hdl->predicted_first) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() Internal error.\n");
        return -5;
    }
    // With 245 bytes predicted and 200 made, 45 bytes of padding keep the total as announced.
    hdl->padding = int32_t(hdl->predicted_first - d.counter);
    hdl->range[0] = 0;
    // Everything digested so far, which ends just before "<". It has to be taken now, since the
    // parts digested below raise the same counter.
    hdl->range[1] = hdl->digested;
    // The 2 stands for "<" and ">". With 1000 bytes digested and 4000 reserved, the second range
    // starts at offset 5002.
    hdl->range[2] = hdl->range[0] + hdl->range[1] + hdl->reserved + 2;
    int32_t tail = 0;
    // Stays open until FmtLibPdfSigAddDigestFile has read it to the end; that function does not
    // open the file itself.
    r = FmtLibPdfDiskOpen(hdl->read_disk, tail_path);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigCreateLastHalf() DiskOpen err\n");
        return r;
    }
    // The size of the tail is needed ahead of its content, because the byte range line that states
    // it is digested first.
    if (FmtLibPdfDiskGetSize(hdl->read_disk, &tail) < 0) {
        FmtLibPdfTrace("FmtLibPdfSigCreateLastHalf() DiskGetSize err\n");
        return -5;
    }
    // The second range is the last part without ">" (58 bytes), the padding and the tail file.
    hdl->range[3] = int64_t(hdl->padding) + 58 + tail;
    // From here the digest follows the file order behind the gap: the byte range line, the
    // padding, then the tail.
    r = last_half(hdl, true);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() CreateLastHalf error.\n");
        return r;
    }
    r = padding_bytes(hdl, nullptr, true);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() SpaceAddDigest error.\n");
        return r;
    }
    r = FmtLibPdfSigAddDigestFile(hdl, tail_path);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() AddDigestFile error.\n");
        return r;
    }
    // Ends the session, so everything to be signed must have been digested by now.
    r = create_pkcs7(hdl, &d);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() CreatePKCS7 error.\n");
        return r;
    }
    // These are the bytes prepared and digested above; they may not change in between.
    r = emit(hdl, &d, reinterpret_cast<const uint8_t*>(hdl->last), hdl->last_length, false);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() PutData error.\n");
        return r;
    }
    r = padding_bytes(hdl, &d, false);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() SpaceAddData error.\n");
        return r;
    }
    // From here on the digest is closed.
    hdl->sig_done = d.counter <= room->size;
    *out_size = int32_t(d.counter < room->size ? d.counter : room->size);
    // The delivered flag stays false here, and later calls hand out the rest from the spill
    // through resume.
    if (d.counter > room->size) {
        return 6;
    }
    if (FmtLibPdfDiskDelete(hdl->sig_disk) < 0) {
        FmtLibPdfTrace("FmtLibPdfSigReadSigDic() DiskDelete err\n");
        return -10;
    }
    return 0;
}

// The caller uses this for the file up to the signature dictionary, beginning with its first byte:
// the running count becomes the position of the signature gap, so a skipped or repeated piece
// would shift the byte range.
int FmtLibPdfSigAddDigest(FMTLIBPdfSignerParam_t* hdl, const uint8_t* data, int32_t length) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfSigAddDigest() Data error(hdl).\n");
        return -3;
    }
    if (!data && length > 0) {
        FmtLibPdfTrace("FmtLibPdfSigAddDigest() Data error(buf).\n");
        return -3;
    }
    if (hdl->status != 3) {
        FmtLibPdfTrace("FmtLibPdfSigAddDigest() Status error.\n");
        return -2;
    }
    // Both flags are needed: digest_closed covers the time while the dictionary is still being
    // delivered from the spill.
    if (hdl->sig_done || hdl->digest_closed) {
        FmtLibPdfTrace(
            "FmtLibPdfSigAddDigest() Status error. Already Read Signature Dictionary!\n");
        return -2;
    }
    // An empty piece is accepted, but only after the status checks have passed.
    if (length <= 0) {
        return 0;
    }
    hdl->digested += length;
    SecFmtData piece{data, length};
    if (SecFmtProceedPKCS7SignedData(hdl->session, &piece) < 0) {
        FmtLibPdfTrace("FmtLibPdfSigAddDigest() SecuLib SecFmtProceedPKCS7SignedData error.\n");
        return -21;
    }
    return 0;
}

// Digests what read_disk yields from its current position; the path is checked for null, but the
// disk must have been opened by the caller.
int FmtLibPdfSigAddDigestFile(FMTLIBPdfSignerParam_t* hdl, const char* path) {
    if (!hdl) {
        FmtLibPdfTrace("FmtLibPdfSigAddDigestFile() Data error(hdl).\n");
        return -3;
    }
    if (!path) {
        FmtLibPdfTrace("FmtLibPdfSigAddDigestFile() Data error(filePath).\n");
        return -3;
    }
    static_assert(kDigestBlock <= kFmtLibPdfSignedDataMax);
    for (;;) {
        // The signature buffer serves as the read block, which works because the signature is made
        // only after the file is finished.
        int n = FmtLibPdfDiskRead(hdl->read_disk, hdl->signed_data, kDigestBlock);
        if (n < 0) {
            return n;
        }
        if (n == 0) {
            break;
        }
        if (FmtLibPdfSigAddDigest(hdl, hdl->signed_data, n) < 0) {
            FmtLibPdfTrace("FmtLibPdfSigAddDigestFile() FmtLibPdfSigAddDigest error.\n");
            // After a failed digest the disk is closed here, since the normal close at the end is
            // not reached.
            FmtLibPdfDiskClose(hdl->read_disk);
            return -21;
        }
    }
    return FmtLibPdfDiskClose(hdl->read_disk);
}
