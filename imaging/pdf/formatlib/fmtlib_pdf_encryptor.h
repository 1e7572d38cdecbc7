// The PDF encryptor: checks the security parameters, derives the file key,
// writes the Encrypt dictionary of the password (standard) or public-key
// handler, makes the file ID, and encrypts strings and streams object by
// object with RC4 or AES-128, all through the security library's digest,
// cipher and enveloped-data entries.
#pragma once

#include <cstdint>

#include "imaging/pdf/formatlib/fmtlib_pdf_disk.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_records.h"

struct FMTLIBPdfObjInfo {
    int32_t objno;
    int32_t genno;
};

struct FMTLIBPdfEncHdl {
    uint8_t status; // 1 created, 2 ready, 3 prepared for a file
    int session;    // cipher handle, -1 when no object is open
    int data_type;  // 1 string, 3 stream
    bool iv_pending;
    int32_t security_type;
    int32_t encrypt_type;
    int R;
    int V;
    int key_length; // bytes: 5 or 16
    int32_t P;
    uint8_t* iv;     // 16 bytes
    char* dic;       // 256 bytes of dictionary text (password handler)
    uint8_t* key;    // 16 bytes: the file key
    char* work_path; // the enveloped-data work file ("" before the work folder is known)
    int32_t dic_length;
    int32_t dic_offset;
    bool key_set;
    bool dic_on_disk;
    uint8_t obj_key[16];
    int obj_key_length;
    FMTLIBPdfDiskParam* disk; // the public-key handler's dictionary text
};

// Literal-string escapes: tab, line feed, form feed, carriage return, the
// parentheses and the backslash get a backslash; returns the bytes written
// (1 or 2).
int FmtLibPdfEncEscapeByte(uint8_t byte, uint8_t out[2]);

int FmtLibPdfEncCreate(FMTLIBPdfEncHdl** hdl);
int FmtLibPdfEncDiskInit(FMTLIBPdfEncHdl* hdl, int number, const char* folder);
int FmtLibPdfEncDestroy(FMTLIBPdfEncHdl* hdl);
int FmtLibPdfEncInitInfo(FMTLIBPdfEncHdl* hdl, const FMTLIBPdfSecParam* sec,
                         const uint8_t version[2], const uint8_t file_id[16], int32_t tib);
int FmtLibPdfEncCancel(FMTLIBPdfEncHdl* hdl);
// 0 when the whole text is delivered, 6 while more remains.
int FmtLibPdfEncReadDic(FMTLIBPdfEncHdl* hdl, FMTLIBPdfRoom* room, int32_t* out_size);
int FmtLibPdfEncEncryptStart(FMTLIBPdfEncHdl* hdl, const FMTLIBPdfObjInfo* obj, int data_type);
// The bytes written into the room, or a negative code.
int FmtLibPdfEncEncryptProceed(FMTLIBPdfEncHdl* hdl, FMTLIBPdfRoom* room, const uint8_t* data,
                               int32_t length);
int FmtLibPdfEncEncryptEnd(FMTLIBPdfEncHdl* hdl, FMTLIBPdfRoom* room);
int FmtLibPdfEncSetFileID(uint8_t id[16]);
// The bytes that encrypting `length` bytes of stream data gives in all.
int64_t FmtLibPdfEncStreamLength(bool aes, int64_t length);
