// The PDF signer: the bodies of the AcroForm, the signature widget and the
// signature dictionary, and the running digest over every byte of the file
// but the signature value, signed through a signing session once the last
// byte is known.
//
// Each dictionary is made in one pass into the room it is given, the rest
// spilling to a temporary file; later calls move the spill into the room
// (6 while some remains, 0 once all is delivered).
#pragma once

#include <cstdint>

#include "imaging/pdf/formatlib/fmtlib_pdf_disk.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_encryptor.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_records.h"
#include "imaging/pdf/signing/sec_fmt_pkcs7.h"

inline constexpr int32_t kFmtLibPdfSignedDataMax = 10240;

struct FMTLIBPdfSignerParam_t {
    uint8_t status; // 1 created, 2 ready for parameters, 3 parameters set
    bool field_done;
    bool annot_done;
    bool sig_done;
    bool digest_closed; // the signature value is made: nothing more is digested
    FMTLIBPdfDiskParam* field_disk;
    FMTLIBPdfDiskParam* annot_disk;
    FMTLIBPdfDiskParam* sig_disk;
    FMTLIBPdfDiskParam* read_disk;
    uint8_t type_of_signature;
    uint8_t type_of_timestamp;
    // The certificate selection handed to the signing session.
    uint8_t sel_type;
    int32_t cert_num;
    int32_t index;
    int32_t tib;
    // Whole copies of the texts the caller names the certificate by: an
    // issuer cut short would name no certificate in the store.
    char* issuer;
    char* serial;
    SecFmtCertNames names;
    SecFmtCertSelection selection;
    int session;
    char date[24];
    int32_t reserved; // hexadecimal digits of /Contents
    int32_t predicted_first;
    int32_t padding;
    int64_t range[4];
    int64_t digested;
    uint8_t* signed_data; // kFmtLibPdfSignedDataMax bytes
    char last[60];
    int32_t last_length;
};

int FmtLibPdfSigCreate(FMTLIBPdfSignerParam_t** hdl);
int FmtLibPdfSigDiskInit(FMTLIBPdfSignerParam_t* hdl, int number, const char* folder);
int FmtLibPdfSigDestroy(FMTLIBPdfSignerParam_t* hdl);
int FmtLibPdfSigInitInfo(FMTLIBPdfSignerParam_t* hdl, const FMTLIBPdfSigParam* sig, int32_t tib,
                         const FMTLIBPdfTime* time);
int FmtLibPdfSigCancel(FMTLIBPdfSignerParam_t* hdl);
int FmtLibPdfSigReadFieldDic(FMTLIBPdfSignerParam_t* hdl, FMTLIBPdfRoom* room, int32_t* out_size,
                             FMTLIBPdfEncHdl* enc, const FMTLIBPdfObjInfo* fields,
                             const FMTLIBPdfObjInfo* self);
// rect: x1, y1, x2, y2 in points; appea may be {0, 0} for none.
int FmtLibPdfSigReadAnnotDic(FMTLIBPdfSignerParam_t* hdl, FMTLIBPdfRoom* room, int32_t* out_size,
                             FMTLIBPdfEncHdl* enc, const FMTLIBPdfObjInfo* page,
                             const FMTLIBPdfObjInfo* value, const FMTLIBPdfObjInfo* appea,
                             const double* rect, const FMTLIBPdfObjInfo* self);
int FmtLibPdfSigGetSigDicSize(FMTLIBPdfSignerParam_t* hdl, int32_t* size, FMTLIBPdfEncHdl* enc,
                              const FMTLIBPdfObjInfo* self);
int FmtLibPdfSigReadSigDic(FMTLIBPdfSignerParam_t* hdl, FMTLIBPdfRoom* room, int32_t* out_size,
                           FMTLIBPdfEncHdl* enc, const char* tail_path,
                           const FMTLIBPdfObjInfo* self);
int FmtLibPdfSigAddDigest(FMTLIBPdfSignerParam_t* hdl, const uint8_t* data, int32_t length);
int FmtLibPdfSigAddDigestFile(FMTLIBPdfSignerParam_t* hdl, const char* path);
// "D:YYYYMMDDHHmmSS+HH'mm'" for the clock shifted by the zone's offset.
int FmtLibPdfSigConv2Date(const FMTLIBPdfTime* time, char out[24]);
