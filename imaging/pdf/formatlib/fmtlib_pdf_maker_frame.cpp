// The maker's state, its write path and cross-reference bookkeeping, and the
// objects that frame a file: header, Info, Catalog, Pages, Encrypt, the
// cross-reference table and the trailer, with the signature step that writes
// the file's tail ahead so that the signature can cover it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/utf16.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_maker.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"

namespace {

// Counts the 3 bytes of the dictionary close plus the 7 of the object close. The signature path
// adds it to the predicted offset of the cross-reference table, so it has to match the text that
// write_tail_ahead emits.
constexpr int32_t kObjEnd = 10; // ">>\n" "endobj\n"

// Guard shared by the file-level steps: in either of these two states they answer -2 before
// writing anything.
bool image_half_written(const FMTLIBPdfMakerParam* m) {
    return m->image.status == 1 || m->image.status == 2;
}

// Encrypts one piece of an object's data straight into the free part of pbuf and returns the
// number of bytes produced. It does not advance pbuf->used; the caller does. The encryption stays
// open between calls while more is set, so objno and data_type count only on the call that opens
// it.
int encrypt_data(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const uint8_t* data, int32_t length,
                 int32_t objno, int data_type, int more) {
    if (!m->enc_object_open) {
        FMTLIBPdfObjInfo obj{objno, 0};
        int r = FmtLibPdfEncEncryptStart(m->enc, &obj, data_type);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerEncryptData() FmtLibPdfEncEncryptStart err.\n");
            return r;
        }
        m->enc_object_open = true;
    }
    FMTLIBPdfRoom room{FmtLibPdfMakerRoom(pbuf), pbuf->pBuf + pbuf->used};
    int n = FmtLibPdfEncEncryptProceed(m->enc, &room, data, length);
    if (n < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerEncryptData() FmtLibPdfEncEncryptProceed() err.\n");
        // The flag is cleared before the encryptor is closed, so that the next piece of data
        // starts a fresh encryption even if closing fails too.
        m->enc_object_open = false;
        if (FmtLibPdfEncEncryptEnd(m->enc, &room) < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerEncryptData() FmtLibPdfEncEncryptEnd() err.\n");
        }
        return n;
    }
    if (!more) {
        // The closing bytes go directly behind the n bytes just produced. pbuf->used has not moved
        // yet, so the remaining room is worked out by hand.
        FMTLIBPdfRoom rest{room.size - n, room.pBuf + n};
        int k = FmtLibPdfEncEncryptEnd(m->enc, &rest);
        m->enc_object_open = false;
        if (k < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerEncryptData() FmtLibPdfEncEncryptEnd err.\n");
            return k;
        }
        n += k;
    }
    return n;
}

// Each entry is a 4-byte offset, so entries is a count of objects, not of bytes.
int disk_write_block(FMTLIBPdfMakerParam* m, int32_t entries) {
    int r = FmtLibPdfDiskWrite(m->xref_disk, m->xref_tbl, entries * 4);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerSetXref() HDD Error\n");
    }
    return r;
}

// The bytes just put into pbuf by a lower step, moved to the sign file.
int move_to_tail(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t from) {
    int r = FmtLibPdfDiskWrite(m->sign_disk, pbuf->pBuf + from, pbuf->used - from);
    // The buffer is wound back even when the write fails, so tail bytes do not stay in the
    // caller's output.
    pbuf->used = from;
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() HDD Error.\n");
    }
    return r;
}

// Copies up to `*left` bytes of the sign file into pbuf; 5 while some remain.
int copy_from_tail(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t* left) {
    while (*left > 0) {
        int32_t room = FmtLibPdfMakerRoom(pbuf);
        if (room <= 0) {
            return 5;
        }
        // Reads the smaller of what fits and what is left. With 300 bytes left and room for 100,
        // this pass takes 100, the next test finds no room, and 5 is returned with 200 still in
        // *left for the next call.
        int n =
            FmtLibPdfDiskRead(m->sign_disk, pbuf->pBuf + pbuf->used, room < *left ? room : *left);
        // Reading nothing while bytes are still expected means the file is shorter than its
        // recorded size; that becomes -10, because returning 0 would look like success.
        if (n <= 0) {
            FmtLibPdfTrace("FmtLibPdfMakerFileSignature() DiskOpen err\n");
            return n < 0 ? n : -10;
        }
        const uint8_t* at = pbuf->pBuf + pbuf->used;
        pbuf->used += n;
        *left -= n;
        int r = FmtLibPdfMakerOutPutData(m, at, n);
        if (r < 0) {
            return r;
        }
    }
    return 0;
}

} // namespace

// --- Write path ----------------------------------------------------------------

int FmtLibPdfMakerOutPutData(FMTLIBPdfMakerParam* m, const uint8_t* data, int32_t length) {
    // Accounts for bytes that already stand in the output buffer; it writes nothing itself. They
    // go into the signature digest when signing, and into the file position. The two switches are
    // separate because the signature step turns them off and on at different moments.
    if (m->sign_on && m->digest_on) {
        if (!m->sig.hdl) {
            FmtLibPdfTrace("FmtLibPdfMakerDigestData() Data error(pparam->sig.hdl).\n");
            FmtLibPdfTrace("FmtLibPdfMakerOutPutData() FmtLibPdfMakerDigestData error.\n");
            return -3;
        }
        int r = FmtLibPdfSigAddDigest(m->sig.hdl, data, length);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerDigestData() SecuLib FmtLibPdfSigAddDigest error.\n");
            FmtLibPdfTrace("FmtLibPdfMakerOutPutData() FmtLibPdfMakerDigestData error.\n");
            return r;
        }
    }
    if (m->count_on) {
        const int64_t size = m->position + length;
        // Object offsets are kept as 32-bit values, so the file may not grow past INT32_MAX. On
        // refusal the position keeps its old value.
        if (size > INT32_MAX) {
            FmtLibPdfTrace("FmtLibPdfMakerAddFileSize() File size error(file_size = %lld).\n",
                           (long long)size);
            FmtLibPdfTrace("FmtLibPdfMakerAddFileSize() File size error(max_size = %d).\n",
                           INT32_MAX);
            return -1;
        }
        m->position = size;
    }
    return 0;
}

// Accepts n bytes that a lower step has written directly into the free room: advances the buffer,
// then digests and counts them. The lower step's result 6 means it has more to give and is turned
// into 5, the maker's request to be called again with fresh room.
int FmtLibPdfMakerTakeRoom(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int r, int32_t n) {
    const uint8_t* at = pbuf->pBuf + pbuf->used;
    pbuf->used += n;
    if (int o = FmtLibPdfMakerOutPutData(m, at, n); o < 0) {
        return o;
    }
    return r == 6 ? 5 : 0;
}

// Central append: copies or encrypts the data into pbuf, then has the result digested and counted.
// Digest and position therefore see the bytes as they stand in the file, after encryption. A null
// pointer is accepted only with length 0.
int FmtLibPdfMakerPutDataMain(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const uint8_t* data,
                              int32_t length, int32_t objno, int data_type, int more, int encrypt) {
    if ((!data && length > 0) || length < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerPutWordMain() Data error(inbuf).\n");
        return -3;
    }
    const int32_t start = pbuf->used;
    int32_t added = 0;
    if (encrypt && m->encrypt_on) {
        int n = encrypt_data(m, pbuf, data, length, objno, data_type, more);
        if (n < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerPutDataMain() EncryptData error.\n");
            return n;
        }
        // Encrypted output can differ in length from the input, so the buffer moves by what was
        // produced and not by length.
        added = n;
    } else {
        // Plain data is written whole or not at all; a piece that does not fit gives -1, not a
        // request for more room. Resumable callers therefore check the headroom first.
        if (length > FmtLibPdfMakerRoom(pbuf)) {
            FmtLibPdfTrace("FmtLibPdfMakerPutDataMain() Internal buffer error\n");
            return -1;
        }
        if (length) {
            std::memcpy(pbuf->pBuf + start, data, size_t(length));
        }
        added = length;
    }
    pbuf->used += added;
    return FmtLibPdfMakerOutPutData(m, pbuf->pBuf + start, added);
}

int FmtLibPdfMakerPutWordMain(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* text,
                              int32_t objno, int data_type, int more, int encrypt) {
    if (!text) {
        FmtLibPdfTrace("FmtLibPdfMakerPutWordMain() Data error(inbuf).\n");
        return -3;
    }
    const size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX)) {
        FmtLibPdfTrace("FmtLibPdfMakerPutWordMain() Internal error(strlen)\n");
        return -1;
    }
    int r = FmtLibPdfMakerPutDataMain(m, pbuf, reinterpret_cast<const uint8_t*>(text), int32_t(n),
                                      objno, data_type, more, encrypt);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerPutWordMain() error.\n");
    }
    return r;
}

// Formats into the shared m->line, so an argument must not point into that buffer. Text that would
// be cut off is refused, and any failure comes back as -4. The text is written unencrypted even in
// an encrypted file, which suits the object syntax it is used for.
int FmtLibPdfMakerPutText(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(m->line, sizeof m->line, format, args);
    va_end(args);
    if (n < 0 || size_t(n) >= sizeof m->line) {
        return -4;
    }
    return FmtLibPdfMakerPutWordMain(m, pbuf, m->line, 0, 0, 0, 0) < 0 ? -4 : 0;
}

// Records the current position as the offset of objno, so it must run before the object's first
// byte is written. One block of offsets is held in memory; when the numbering passes it, full
// blocks go to the xref disk. That works only while numbers above 6 arrive one by one in rising
// order.
int FmtLibPdfMakerSetXref(FMTLIBPdfMakerParam* m, int32_t objno) {
    const uint32_t pos = uint32_t(m->position);
    // Objects 1 to 6 have fixed numbers and can be written late, when their block has already left
    // memory. Their entry is then patched on disk: object 3 goes to byte (3 - 1) * 4 = 8.
    if (objno <= 6 && m->xref_spilled) {
        int r = FmtLibPdfDiskSeekWrite(m->xref_disk, long(objno - 1) * 4, SEEK_SET, &pos, 4);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerSetXref() HDD Error\n");
        }
        return r;
    }
    if (!m->xref_spilled && objno <= kFmtLibPdfXrefBlock) {
        m->xref_tbl[objno - 1] = pos;
        return 0;
    }
    const int32_t index = (objno - 1) % kFmtLibPdfXrefBlock;
    // Index 0 here means that objno is the first number of a new block. The table still holds the
    // full previous block, which has to be saved before its first slot is overwritten.
    if (index == 0) {
        int r = disk_write_block(m, kFmtLibPdfXrefBlock);
        if (r < 0) {
            return r;
        }
        m->xref_spilled = true;
    }
    m->xref_tbl[index] = pos;
    return 0;
}

// Starts an object and returns its number, or a negative error. A fixed value of 0 takes the next
// free number; any other value is used as given.
int32_t FmtLibPdfMakerOpenObject(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t fixed,
                                 bool dict) {
    int32_t objno = fixed;
    if (!fixed) {
        // The cross-reference head and the trailer both print last_obj + 1, so the highest number
        // allowed is one below INT32_MAX to keep that sum in range.
        if (m->last_obj == INT32_MAX - 1) {
            return -4;
        }
        objno = ++m->last_obj;
    }
    // The offset is taken before the object line is written, because it must point at the first
    // digit of that line.
    int r = FmtLibPdfMakerSetXref(m, objno);
    if (r < 0) {
        return r;
    }
    r = FmtLibPdfMakerPutText(m, pbuf, "%d 0 obj\n", objno);
    if (r == 0 && dict) {
        r = FmtLibPdfMakerPutText(m, pbuf, "<<\n");
    }
    return r < 0 ? r : objno;
}

// --- Task and file level ----------------------------------------------------

int FmtLibPdfMakerInit(FMTLIBPdfMakerParam* m, uint16_t max_pages) {
    if (!m) {
        FmtLibPdfTrace("FmtLibPdfMakerInit() Data error(pparam).\n");
        return -3;
    }
    if (max_pages < 1 || max_pages > 8191) {
        FmtLibPdfTrace("FmtLibPdfMakerInit() Data error(max_pages = %d).\n", max_pages);
        return -3;
    }
    // Everything starts as zero, so after a failure further down FmtLibPdfMakerEnd can tell what
    // was created from what is still null. Nothing is released here on failure.
    std::memset(m, 0, sizeof *m);
    m->max_pages = max_pages;
    // A resume of -1 means that no resumable step is under way. The Pages and cross-reference
    // steps share this field, so one has to finish before the other starts.
    m->resume = -1;
    // Numbers 1 to 6 are reserved, among them 1 for Info, 2 for Catalog, 3 for Pages and 6 for the
    // signature. The first number handed out is therefore 7.
    m->last_obj = 6;
    m->encrypt_objno = -1;
    m->xref_tbl = static_cast<uint32_t*>(std::calloc(kFmtLibPdfXrefBlock, 4));
    if (!m->xref_tbl) {
        FmtLibPdfTrace("FmtLibPdfMakerInit() malloc() error(Maker object.xref_tbl).\n");
        return -1;
    }
    m->page_objno_tbl = static_cast<int32_t*>(std::calloc(max_pages, sizeof(int32_t)));
    if (!m->page_objno_tbl) {
        FmtLibPdfTrace("FmtLibPdfMakerInit() malloc() error(Maker page.objno_tbl).\n");
        return -1;
    }
    m->image.param_tbl = static_cast<FMTLIBPdfImageEntry*>(
        std::calloc(kFmtLibPdfMaxImages, sizeof(FMTLIBPdfImageEntry)));
    if (!m->image.param_tbl) {
        FmtLibPdfTrace("FmtLibPdfMakerInit() malloc() error(Maker image.param_tbl).\n");
        return -1;
    }
    for (FMTLIBPdfDiskParam** d : {&m->xref_disk, &m->sign_disk, &m->appea_disk}) {
        int r = FmtLibPdfDiskInit(d);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerInit() HDD error.\n");
            return r;
        }
    }
    int r = FmtLibPdfEncCreate(&m->enc);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerInit() FmtLibPdfEncCreate error.\n");
        return r;
    }
    r = FmtLibPdfSigCreate(&m->sig.hdl);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerInit() FmtLibPdfSigCreate error.\n");
        return r;
    }
    m->digest_on = true;
    m->count_on = true;
    return 0;
}

// Gives the work files their names and folder, so it must follow FmtLibPdfMakerInit, which creates
// the disks and handles it uses.
int FmtLibPdfMakerInit2(FMTLIBPdfMakerParam* m, int number, const char* folder) {
    if (!m) {
        FmtLibPdfTrace("FmtLibPdfMakerInit2() Data error(pparam).\n");
        return -3;
    }
    struct {
        FMTLIBPdfDiskParam* disk;
        const char* name;
    } disks[] = {{m->xref_disk, "fmtl_pdf_makerxref.tmp"},
                 {m->sign_disk, "fmtl_pdf_makersign.tmp"},
                 {m->appea_disk, "fmtl_pdf_makersigappea.tmp"}};
    for (auto& d : disks) {
        int r = FmtLibPdfDiskSetParam(d.disk, number, folder, d.name);
        // The xref and sign files are deleted at once, so leftovers of an earlier run cannot mix
        // with new data. The third file is only named, and its content is left alone.
        if (r == 0 && d.disk != m->appea_disk) {
            r = FmtLibPdfDiskDelete(d.disk);
        }
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerInit2() HDD error.\n");
            return r;
        }
    }
    int r = FmtLibPdfEncDiskInit(m->enc, number, folder);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerInit2() FmtLibPdfEncDiskInit error.\n");
        return r;
    }
    r = FmtLibPdfSigDiskInit(m->sig.hdl, number, folder);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerInit2() FmtLibPdfSigDiskInit error.\n");
        return r;
    }
    return 0;
}

// Releases what the maker owns, but not the maker itself. It carries on after a failure so that
// the rest is still released, and returns the last error met. Each pointer is cleared, so a second
// call finds nothing more to release.
int FmtLibPdfMakerEnd(FMTLIBPdfMakerParam* m) {
    if (!m) {
        FmtLibPdfTrace("FmtLibPdfMakerEnd() Data error(pparam).\n");
        return -3;
    }
    int result = 0;
    // Only named disks have files to remove.
    for (FMTLIBPdfDiskParam** d : {&m->xref_disk, &m->sign_disk}) {
        if (*d && (*d)->status >= 2) {
            FmtLibPdfDiskDelete(*d);
        }
    }
    // This file is closed but not deleted, unlike the other two work files.
    if (m->appea_disk && m->appea_disk->status >= 2) {
        FmtLibPdfDiskClose(m->appea_disk);
    }
    for (FMTLIBPdfDiskParam** d : {&m->xref_disk, &m->sign_disk, &m->appea_disk}) {
        if (*d) {
            int r = FmtLibPdfDiskEnd(*d);
            if (r < 0) {
                FmtLibPdfTrace("FmtLibPdfMakerEnd() HDD error.\n");
                result = r;
            }
            *d = nullptr;
        }
    }
    if (m->enc) {
        int r = FmtLibPdfEncDestroy(m->enc);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerEnd() FmtLibPdfEncDestroy error.\n");
            result = r;
        }
        m->enc = nullptr;
    }
    if (m->sig.hdl) {
        int r = FmtLibPdfSigDestroy(m->sig.hdl);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerEnd() FmtLibPdfSigDestroy error.\n");
            result = r;
        }
        m->sig.hdl = nullptr;
    }
    std::free(m->xref_tbl);
    std::free(m->page_objno_tbl);
    std::free(m->image.param_tbl);
    m->xref_tbl = nullptr;
    m->page_objno_tbl = nullptr;
    m->image.param_tbl = nullptr;
    return result;
}

// Brings the maker back to its state before a file, keeping the allocated tables, the disks, the
// handles and max_pages. Settings such as encryption and signing are switched off, so
// FmtLibPdfMakerSetParam has to be called again for the next file.
int FmtLibPdfMakerInitParam(FMTLIBPdfMakerParam* m) {
    if (!m) {
        FmtLibPdfTrace("FmtLibPdfMakerInitParam() Data error(pparam).\n");
        return -3;
    }
    m->resume = -1;
    m->last_obj = 6;
    m->position = 0;
    m->startxref = 0;
    m->xref_spilled = false;
    std::memset(m->xref_tbl, 0, kFmtLibPdfXrefBlock * 4);
    std::memset(m->file_id, 0, sizeof m->file_id);
    FmtLibPdfDiskClose(m->appea_disk);
    FmtLibPdfDiskDelete(m->xref_disk);
    FmtLibPdfDiskDelete(m->sign_disk);
    m->page = {};
    // Resetting the whole struct would lose the only pointer to the table, so it is put aside and
    // restored. The signature handle below is treated the same way.
    FMTLIBPdfImageEntry* tbl = m->image.param_tbl;
    m->image = {};
    m->image.param_tbl = tbl;
    std::memset(tbl, 0, kFmtLibPdfMaxImages * sizeof(FMTLIBPdfImageEntry));
    FMTLIBPdfSignerParam_t* hdl = m->sig.hdl;
    m->sig = {};
    m->sig.hdl = hdl;
    std::memset(m->page_objno_tbl, 0, m->max_pages * sizeof(int32_t));
    m->page_num = 0;
    m->encrypt_objno = -1;
    m->enc_object_open = false;
    m->enc_dic_done = false;
    m->encrypt_on = m->aes = m->sign_on = m->appea_on = false;
    m->digest_on = m->count_on = true;
    int result = 0;
    int r = FmtLibPdfEncCancel(m->enc);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerInitParam() FmtLibPdfEncCancel error.\n");
        result = r;
    }
    r = FmtLibPdfSigCancel(m->sig.hdl);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerInitParam() FmtLibPdfSigCancel error.\n");
        // Both cancels are run whatever the first one gives, and the first error is the one
        // reported.
        result = result < 0 ? result : r;
    }
    return result;
}

// Chooses the PDF version from the security and signature settings, returns it through version,
// and prepares the encryptor and the signature. The version must be settled first because the
// encryptor is given it.
int FmtLibPdfMakerSetParam(FMTLIBPdfMakerParam* m, const FMTLIBPdfFileParam* file,
                           uint8_t version[2]) {
    if (!m) {
        FmtLibPdfTrace("FmtLibPdfMakerSetParam() Data error(pparam).\n");
        return -3;
    }
    if (!file) {
        FmtLibPdfTrace("FmtLibPdfMakerSetParam() Data error(fileparam).\n");
        return -3;
    }
    if (!file->sec_param) {
        FmtLibPdfTrace("FmtLibPdfMakerSetParam() Data error(fileparam->sec_param).\n");
        return -3;
    }
    if (!file->sig_param) {
        FmtLibPdfTrace("FmtLibPdfMakerSetParam() Data error(fileparam->sig_param).\n");
        return -3;
    }
    if (!version) {
        FmtLibPdfTrace("FmtLibPdfMakerSetParam() Data error(version).\n");
        return -3;
    }
    const FMTLIBPdfSecParam* sec = file->sec_param;
    version[0] = 1;
    version[1] = 3;
    if (sec->security_type != FMTL_PDF_SEQURITY_NONE) {
        const int et = sec->encrypt_type;
        int minor = -1;
        if (sec->security_type == FMTL_PDF_SEQURITY_PASSWORD) {
            // For a password, encrypt types 1, 2 and 3 give PDF 1.3, 1.4 and 1.6. For a public
            // key, types 2 and 3 give 1.5 and 1.6, and type 1 is refused. Any other value ends in
            // -15.
            minor = et == 1 ? 3 : et == 2 ? 4 : et == 3 ? 6 : -1;
        } else if (sec->security_type == FMTL_PDF_SEQURITY_PUBLIC_KEY) {
            minor = et == 2 ? 5 : et == 3 ? 6 : -1;
        } else {
            minor = 3; // the encryptor refuses the security type itself
        }
        if (minor < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerSetParam() unknown encrypt type(%d).\n", et);
            return -15;
        }
        version[1] = uint8_t(minor);
    }
    const bool signing = file->sig_param->type_of_signature != 0;
    // A signature needs at least 1.5 here and never lowers the version: 1.3 becomes 1.5, while 1.6
    // stays.
    if (signing && version[1] <= 5) {
        version[1] = 5;
    }
    if (sec->security_type != FMTL_PDF_SEQURITY_NONE) {
        // The file ID must exist before the encryptor is set up with it. The trailer later prints
        // the same bytes as /ID, and a reader may need them to derive the key, so they must not
        // change in between.
        int r = FmtLibPdfEncSetFileID(m->file_id);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerSetParam() set file ID err(%d).\n", r);
            return r;
        }
        r = FmtLibPdfEncInitInfo(m->enc, sec, version, m->file_id, file->tib);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerSetParam() FmtLibPdfEncInitInfo error(%d).\n", r);
            return r;
        }
        // Set only once the encryptor is ready, because from here on strings and data are sent
        // through it.
        m->encrypt_on = true;
        m->aes = sec->encrypt_type == 3;
    }
    if (signing) {
        int r = FmtLibPdfMakerSetSigParam(m, file);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerSetParam() FmtLibPdfMakerSetSigParam error(%d).\n", r);
            return r;
        }
    }
    return 0;
}

int FmtLibPdfMakerFileHeader(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const uint8_t version[2]) {
    if (!m || !pbuf || !version) {
        FmtLibPdfTrace("FmtLibPdfMakerFileHeader() Data error(pparam, pbuf, version).\n");
        return -3;
    }
    // The header must be the first thing in the file, since object offsets are counted from its
    // first byte. Version 1.5 gives 9 bytes with the newline, so an object written next starts at
    // offset 9.
    if (m->position != 0) {
        FmtLibPdfTrace("FmtLibPdfMakerFileHeader() Sequence(position = %ld).\n", long(m->position));
        return -2;
    }
    return FmtLibPdfMakerPutText(m, pbuf, "%%PDF-%d.%d\n", version[0], version[1]);
}

// A text string of `objno`: ASCII as it is, anything else as UTF-16BE behind
// its byte order mark, so that readers do not take UTF-8 for
// PDFDocEncoding; escaped for a literal string, encrypted first when the
// file is.
static int put_text_string(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* text,
                           int32_t objno) {
    std::string bytes;
    bool ascii = true;
    for (const char* c = text; *c; ++c) {
        // One byte of 0x80 or above is enough to send the whole string down the UTF-16 path; the
        // two forms are not mixed.
        ascii = ascii && uint8_t(*c) < 0x80;
    }
    if (ascii) {
        bytes = text;
    } else {
        bytes = "\xFE\xFF";
        // Each unit is stored high byte first, also for the two halves of a surrogate pair. The
        // single letter U+00E9 thus becomes the bytes FE FF 00 E9.
        for (char16_t u : kv::utf8_to_utf16(text)) {
            bytes.push_back(char(u >> 8));
            bytes.push_back(char(u & 0xFF));
        }
    }
    // The bytes are handed to encryption unescaped; escaping them beforehand would make the escape
    // characters part of the decrypted text.
    if (m->encrypt_on) {
        return FmtLibPdfMakerPutDataMain(m, pbuf, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         int32_t(bytes.size()), objno, 1, 0, 1);
    }
    std::string escaped;
    // Escaping works on bytes and not on characters, because half of a UTF-16 unit can equal a
    // delimiter: U+0128 ends in 0x28, the code of an opening parenthesis.
    for (char c : bytes) {
        uint8_t e[2];
        escaped.append(reinterpret_cast<const char*>(e),
                       size_t(FmtLibPdfEncEscapeByte(uint8_t(c), e)));
    }
    return FmtLibPdfMakerPutDataMain(m, pbuf, reinterpret_cast<const uint8_t*>(escaped.data()),
                                     int32_t(escaped.size()), objno, 1, 0, 0);
}

// Writes object 1, with the creator text used for both entries. It does not answer 5, so the
// caller must provide a buffer that holds the whole object.
int FmtLibPdfMakerFileInfo(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* creator,
                           const void*) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileInfo() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (!creator) {
        FmtLibPdfTrace("FmtLibPdfMakerFileInfo() Data error(creator = NULL).\n");
        return -3;
    }
    if (image_half_written(m)) {
        FmtLibPdfTrace("FmtLibPdfMakerFileInfo() Sequence(Image status = %d).\n", m->image.status);
        return -2;
    }
    int32_t r = FmtLibPdfMakerOpenObject(m, pbuf, 1, true);
    for (const char* key : {"/Creator(", "/Producer("}) {
        // Once r is negative, the remaining calls in this chain are skipped and the first error is
        // what comes back.
        r = r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, "%s", key);
        r = r < 0 ? r : put_text_string(m, pbuf, creator, 1);
        r = r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, ")");
    }
    r = r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, ">>\nendobj\n");
    return r < 0 ? int(r) : 0;
}

int FmtLibPdfMakerFileCatalog(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileCatalog() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (image_half_written(m)) {
        FmtLibPdfTrace("FmtLibPdfMakerFileCatalog() Sequence(Image status = %d).\n",
                       m->image.status);
        return -2;
    }
    // Checked before the object is opened. Opening it records an offset and moves the position, so
    // a later retry from the top would write the beginning twice.
    if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
        return 5;
    }
    int32_t r = FmtLibPdfMakerOpenObject(m, pbuf, 2, true);
    r = r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, "/Type /Catalog\n/Pages %d 0 R\n", 3);
    if (r >= 0 && m->sign_on) {
        r = FmtLibPdfMakerPutText(m, pbuf, "/AcroForm %d 0 R\n", m->sig.acroform_objno);
    }
    r = r < 0 ? r : FmtLibPdfMakerPutText(m, pbuf, ">>\nendobj\n");
    return r < 0 ? int(r) : 0;
}

// Writes object 3 with the list of pages, over several calls if room runs out. The resume field
// holds the state: -1 for not begun, otherwise the index of the next page, and page_num when only
// the closing text is left.
int FmtLibPdfMakerFilePages(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFilePages() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (image_half_written(m)) {
        FmtLibPdfTrace("FmtLibPdfMakerFilePages() Sequence(Image status = %d).\n", m->image.status);
        return -2;
    }
    if (m->page_num == 0) {
        FmtLibPdfTrace("FmtLibPdfMakerFilePages() Sequence(page_num = 0).\n");
        return -2;
    }
    int32_t r = 0;
    if (m->resume < 0) {
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        r = FmtLibPdfMakerOpenObject(m, pbuf, 3, true);
        r = r < 0
                ? r
                : FmtLibPdfMakerPutText(m, pbuf, "/Type /Pages\n/Count %d\n/Kids [ ", m->page_num);
        if (r < 0) {
            return int(r);
        }
        m->resume = 0;
    }
    for (int32_t i = m->resume; i < m->page_num; ++i) {
        // The room is checked before anything of this entry is written, so a pause falls between
        // entries. If room runs out at page 12, resume becomes 12 and the next call goes on there
        // without repeating the line break or the reference.
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            m->resume = i;
            return 5;
        }
        // Breaks the line before entries 10, 20 and so on, so that a long list does not end up as
        // one line.
        if (i > 0 && i % 10 == 0 && FmtLibPdfMakerPutText(m, pbuf, "\n") < 0) {
            return -4;
        }
        if (FmtLibPdfMakerPutText(m, pbuf, "%d 0 R ", m->page_objno_tbl[i]) < 0) {
            return -4;
        }
    }
    // Remembered before the room check, so that a retry skips the loop and writes only the closing
    // text.
    m->resume = m->page_num;
    if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
        return 5;
    }
    if (FmtLibPdfMakerPutText(m, pbuf, "]\n>>\nendobj\n") < 0) {
        return -4;
    }
    m->resume = -1;
    // With the count back at 0, calling this step again for the same file is refused with -2.
    m->page_num = 0;
    return 0;
}

// Writes the encryption dictionary as an object with the next free number, or nothing when the
// file is not encrypted. It must run before the cross-reference step, which lists the object, and
// before the trailer, which refers to it by encrypt_objno.
int FmtLibPdfMakerFileEncrypt(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileEncrypt() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (!m->encrypt_on) {
        return 0;
    }
    if (m->encrypt_objno < 0) {
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        int32_t n = FmtLibPdfMakerOpenObject(m, pbuf, 0, true);
        if (n < 0) {
            return int(n);
        }
        // A number of 0 or more also marks the object as opened, so a repeated call continues with
        // the dictionary and does not open a second object.
        m->encrypt_objno = n;
        m->enc_dic_done = false;
    }
    if (!m->enc_dic_done) {
        FMTLIBPdfRoom room = FmtLibPdfMakerFreeRoom(pbuf);
        int32_t n = 0;
        int r = FmtLibPdfEncReadDic(m->enc, &room, &n);
        if (r < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerFileEncrypt() FmtLibPdfEncReadDic err.\n");
            return r;
        }
        if (r = FmtLibPdfMakerTakeRoom(m, pbuf, r, n); r != 0) {
            return r;
        }
        // Kept in the maker so that a retry made only for the closing text does not read the
        // dictionary again.
        m->enc_dic_done = true;
    }
    if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
        return 5;
    }
    return FmtLibPdfMakerPutText(m, pbuf, ">>\nendobj\n");
}

int FmtLibPdfMakerFileXref(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileXref() Data error(pparam, pbuf).\n");
        return -3;
    }
    // For a signed file the table already exists in the sign file and is only copied. The
    // remaining size in sig.xref_size counts down across calls.
    if (m->sig.tail_ready) {
        // Written ahead into the sign file by the signature step.
        int r = copy_from_tail(m, pbuf, &m->sig.xref_size);
        return r;
    }
    if (image_half_written(m)) {
        FmtLibPdfTrace("FmtLibPdfMakerFileXref() Sequence(Image status = %d).\n", m->image.status);
        return -2;
    }
    if (m->resume < 0) {
        // Slot 0 holds the offset of object 1 as long as no block has gone to disk. A zero there
        // means that object 1 is not written yet, or that the table has been finished already.
        if (!m->xref_spilled && m->xref_tbl[0] == 0) {
            FmtLibPdfTrace("FmtLibPdfMakerFileXref() Sequence(No data in PDF file).\n");
            return -2;
        }
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            return 5;
        }
        m->startxref = m->position;
        // When signing, this runs before the signature dictionary is written, with the position
        // held just after the opening of object 6. At position 5000 with a predicted dictionary of
        // 8000 bytes, the table will start at 5000 + 8000 + 10 = 13010.
        if (m->sign_on) {
            m->startxref += m->sig.predicted + kObjEnd;
        }
        // The count includes the free entry for object 0, hence last_obj + 1. Entries must be
        // exactly 20 bytes long, which is why they end in both a carriage return and a newline.
        if (FmtLibPdfMakerPutText(m, pbuf, "xref\n0 %d\n0000000000 65535 f\r\n", m->last_obj + 1) <
            0) {
            return -4;
        }
        if (m->xref_spilled) {
            // The last block is still only in memory and has to join the others on disk before
            // they are read back. If last_obj is 3 past a block boundary, 3 entries are written; a
            // remainder of 0 means that the block is full.
            const int32_t partial = m->last_obj % kFmtLibPdfXrefBlock;
            int r = disk_write_block(m, partial ? partial : kFmtLibPdfXrefBlock);
            if (r < 0) {
                return r;
            }
        }
        m->resume = 1;
    }
    for (int32_t n = m->resume; n <= m->last_obj; ++n) {
        if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
            m->resume = n;
            return 5;
        }
        const int32_t index = (n - 1) % kFmtLibPdfXrefBlock;
        // The next block is loaded when its first object is reached. A pause in mid-block needs no
        // reload, because the table keeps its content between calls, and a pause at the block's
        // start happens before the read.
        if (m->xref_spilled && index == 0) {
            const int32_t left = m->last_obj - n + 1;
            const int32_t count = left < kFmtLibPdfXrefBlock ? left : kFmtLibPdfXrefBlock;
            int got = FmtLibPdfDiskRead(m->xref_disk, m->xref_tbl, count * 4);
            if (got != count * 4) {
                FmtLibPdfTrace("FmtLibPdfMakerSetXref() HDD Error\n");
                return got < 0 ? got : -10;
            }
        }
        const uint32_t offset = m->xref_tbl[index];
        // An offset of 0 marks a number that was never written, since the header occupies the
        // start of the file. Such an entry is listed as free, so unused reserved numbers do no
        // harm.
        if (FmtLibPdfMakerPutText(m, pbuf, "%010ld 00000 %c\r\n", long(offset),
                                  offset ? 'n' : 'f') < 0) {
            return -4;
        }
    }
    m->resume = -1;
    // Marks the table as written, so another call is refused. last_obj is kept because the trailer
    // still needs it for /Size.
    m->xref_tbl[0] = 0;
    if (m->xref_spilled) {
        FmtLibPdfDiskDelete(m->xref_disk);
        m->xref_spilled = false;
    }
    return 0;
}

int FmtLibPdfMakerFileTrailer(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileTrailer() Data error(pparam, pbuf).\n");
        return -3;
    }
    if (m->sig.tail_ready) {
        int r = copy_from_tail(m, pbuf, &m->sig.trailer_size);
        // The trailer is the last part of the sign file, so the file can go once it is copied.
        // Until then the cross-reference and trailer steps read on from the same open file.
        if (r == 0) {
            FmtLibPdfDiskDelete(m->sign_disk);
            m->sig.tail_ready = false;
        }
        return r;
    }
    if (image_half_written(m)) {
        FmtLibPdfTrace("FmtLibPdfMakerFileTrailer() Sequence(Image status = %d).\n",
                       m->image.status);
        return -2;
    }
    // The cross-reference step sets startxref, so a zero shows that it has not run. It is cleared
    // again at the end, which also stops a second trailer.
    if (m->startxref == 0) {
        FmtLibPdfTrace("FmtLibPdfMakerFileTrailer() Sequence(Nothing xref).\n");
        return -2;
    }
    if (FmtLibPdfMakerRoom(pbuf) < kFmtLibPdfHeadroom) {
        return 5;
    }
    int r =
        FmtLibPdfMakerPutText(m, pbuf, "trailer\n<<\n/Size %d\n/Root %d 0 R\n", m->last_obj + 1, 2);
    if (r == 0 && m->encrypt_on) {
        r = FmtLibPdfMakerPutText(m, pbuf, "/Encrypt %d 0 R\n", m->encrypt_objno);
        // Sixteen bytes give 32 hex digits plus the closing null. Each snprintf writes two digits
        // and a null that the next one overwrites; the byte 0x0A comes out as 0A.
        char id[33];
        for (int i = 0; i < 16; ++i) {
            std::snprintf(id + 2 * i, 3, "%02X", m->file_id[i]);
        }
        // Both halves of the ID are equal, as is usual for a file that has not been updated since
        // it was created.
        if (r == 0 && FmtLibPdfMakerPutText(m, pbuf, "/ID [<%s><%s>]\n", id, id) < 0) {
            FmtLibPdfTrace("FmtLibPdfMakerFileTrailer() FmtLibPdfMakerPutFileId error.\n");
            return -4;
        }
    }
    r = r < 0 ? r
              : FmtLibPdfMakerPutText(m, pbuf, "/Info %d 0 R\n>>\nstartxref\n%ld\n%%%%EOF\n", 1,
                                      long(m->startxref));
    if (r < 0) {
        return r;
    }
    m->startxref = 0;
    return 0;
}

namespace {

// The signature's first step: object 6 opened, its dictionary's length
// known beforehand, and everything after the dictionary (the object's end,
// the cross-reference table, the trailer) made through the free room into
// the sign file, so that the digest can cover the file's tail before the
// signature is made. Neither digested nor counted here.
int write_tail_ahead(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, FMTLIBPdfEncHdl* enc,
                     const FMTLIBPdfObjInfo& self) {
    // The tail is produced through the free room: it needs the room of its
    // largest step.
    if (FmtLibPdfMakerRoom(pbuf) < 4 * kFmtLibPdfHeadroom) {
        return 5;
    }
    int32_t r = FmtLibPdfMakerOpenObject(m, pbuf, 6, true);
    if (r < 0) {
        return int(r);
    }
    // Switched off only after object 6 is opened, so that its opening bytes are still digested and
    // counted. The position then stays at the start of the dictionary, which the startxref
    // calculation relies on.
    m->digest_on = false;
    m->count_on = false;
    // The length must be known before the cross-reference step below, which adds it to the
    // position.
    int s = FmtLibPdfSigGetSigDicSize(m->sig.hdl, &m->sig.predicted, enc, &self);
    if (s < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() FmtLibPdfSigGetSigDicSize err.\n");
        return s;
    }
    // Everything behind this mark is scratch space: each piece is moved to the sign file and the
    // buffer is wound back to here.
    const int32_t from = pbuf->used;
    s = FmtLibPdfMakerPutText(m, pbuf, ">>\nendobj\n");
    s = s < 0 ? s : move_to_tail(m, pbuf, from);
    if (s < 0) {
        return s;
    }
    m->sig.objend_size = kObjEnd;
    // The order matters, because the trailer prints the startxref that the cross-reference step
    // sets. tail_ready is still false, so both steps produce their text here and do not copy it.
    for (int (*step)(FMTLIBPdfMakerParam*, FMTLIBPdfBuf*) :
         {FmtLibPdfMakerFileXref, FmtLibPdfMakerFileTrailer}) {
        int32_t total = 0;
        for (;;) {
            int k = step(m, pbuf);
            if (k < 0) {
                return k;
            }
            // Sums the bytes over all passes, since a step can return 5 several times. With
            // last_obj at 8 the table takes 5 + 4 + 9 * 20 = 189 bytes, and that is what the later
            // copy has to deliver.
            total += pbuf->used - from;
            int w = move_to_tail(m, pbuf, from);
            if (w < 0) {
                return w;
            }
            if (k == 0) {
                break;
            }
        }
        (step == FmtLibPdfMakerFileXref ? m->sig.xref_size : m->sig.trailer_size) = total;
    }
    // The file is closed here because the following stages reach it through its path.
    if (FmtLibPdfDiskClose(m->sign_disk) < 0) {
        return -10;
    }
    const char* path = FmtLibPdfDiskGetFilePath(m->sign_disk);
    if (!path) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() HDD Error.\n");
        return -10;
    }
    m->sig.tail_path = path;
    // Counting resumes for the dictionary and the copied tail, which do go into the output.
    // digest_on stays off, so neither is added to the digest by the write path.
    m->count_on = true;
    m->sig.emitted = 0;
    return 0;
}

// The signature dictionary, signature value included, through the free
// room; it must come out as long as announced.
int put_signature_dictionary(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, FMTLIBPdfEncHdl* enc,
                             const FMTLIBPdfObjInfo& self) {
    FMTLIBPdfRoom room = FmtLibPdfMakerFreeRoom(pbuf);
    int32_t n = 0;
    int r = FmtLibPdfSigReadSigDic(m->sig.hdl, &room, &n, enc, m->sig.tail_path, &self);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() FmtLibPdfSigReadSigDic err.\n");
        return r;
    }
    // Added before the room is taken, because that call can return 5 with these bytes already in
    // the buffer; the total has to cover every pass.
    m->sig.emitted += n;
    if (r = FmtLibPdfMakerTakeRoom(m, pbuf, r, n); r != 0) {
        return r;
    }
    // The tail's startxref was worked out from the predicted length. If the dictionary came out
    // even one byte longer or shorter, it would point beside the table, so the file is given up.
    if (m->sig.emitted != m->sig.predicted) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() Signature Dictionary size err.\n");
        FmtLibPdfTrace("GetSigDicSize() = %d, ReadSigDic() = %d\n", m->sig.predicted,
                       m->sig.emitted);
        return -4;
    }
    return 0;
}

// The object's end, the first part of the tail written ahead; the cross-
// reference and trailer steps copy the rest.
int end_signature_object(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    // Making sure of the room first lets the copy finish in one call. The file is opened only
    // after this check, so a retry does not open it twice.
    if (FmtLibPdfMakerRoom(pbuf) < m->sig.objend_size) {
        return 5;
    }
    int r = FmtLibPdfDiskOpen(m->sign_disk, m->sig.tail_path);
    if (r < 0) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() DiskOpen err\n");
        return r;
    }
    int32_t left = m->sig.objend_size;
    r = copy_from_tail(m, pbuf, &left);
    if (r != 0) {
        // A 5 cannot be passed on, since a repeated call would open the file and copy from its
        // start again; it is turned into an error.
        return r < 0 ? r : -10;
    }
    // From here on the cross-reference and trailer steps copy from the sign file, which is left
    // open for them at the right place.
    m->sig.tail_ready = true;
    return 0;
}

} // namespace

// Writes object 6 in three stages that survive repeated calls. The other objects must be finished
// first, because the cross-reference table is made in the first stage and later objects would be
// missing from it. The caller still runs the cross-reference and trailer steps afterwards to bring
// out the rest of the tail.
int FmtLibPdfMakerFileSignature(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf) {
    if (!m || !pbuf) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() Data error(pparam, pbuf).\n");
        return -3;
    }
    // An unsigned file needs nothing here, so the step can be called without asking first.
    if (!m->sign_on) {
        return 0;
    }
    if (image_half_written(m)) {
        FmtLibPdfTrace("FmtLibPdfMakerFileSignature() Sequence(Image status = %d).\n",
                       m->image.status);
        return -2;
    }
    FMTLIBPdfEncHdl* enc = m->encrypt_on ? m->enc : nullptr;
    const FMTLIBPdfObjInfo self{6, 0};
    // Each stage runs as far as the room allows; 5 asks to be called again.
    if (m->sig.sig_stage == 0) {
        if (int r = write_tail_ahead(m, pbuf, enc, self); r != 0) {
            return r;
        }
        // Advanced only when the stage is complete, so a 5 or an error leaves the same stage to be
        // entered again.
        m->sig.sig_stage = 1;
    }
    if (m->sig.sig_stage == 1) {
        if (int r = put_signature_dictionary(m, pbuf, enc, self); r != 0) {
            return r;
        }
        m->sig.sig_stage = 2;
    }
    if (m->sig.sig_stage == 2) {
        if (int r = end_signature_object(m, pbuf); r != 0) {
            return r;
        }
        m->sig.sig_stage = 3;
        return 0;
    }
    // Reached when the step is called again after stage 3, when the signature object is already
    // complete.
    FmtLibPdfTrace("FmtLibPdfMakerFileSignature() Unknown Dic Read Status(status = %d).\n",
                   m->sig.sig_stage);
    return -2;
}
