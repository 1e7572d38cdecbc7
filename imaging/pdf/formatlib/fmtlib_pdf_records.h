// The records a caller of the PDF format library fills, the output buffer,
// and the interface's result codes.
#pragma once

#include <cstdint>

struct FMTLIBPdfParam; // a converter task

// Result codes below 0x10000000 report progress, the others failures.
enum : uint32_t {
    FMTLIB_PDF_DONE = 0,
    FMTLIB_PDF_NEED_INPUT = 1,  // hand in the next chunk (FmtLibPdfPutOriginalData)
    FMTLIB_PDF_OUTPUT = 2,      // the data and size locations hold output
    FMTLIB_PDF_CONVERT = 4,     // call FmtLibPdfConvertData next
    FMTLIB_PDF_PAGE_ENDED = 16, // the page's end objects are complete
    FMTLIB_PDF_ERR_SEQUENCE = 0x10001001,
    FMTLIB_PDF_ERR_ARGUMENT = 0x10001002,
    FMTLIB_PDF_ERR_OUTPUT = 0x10001008,
    FMTLIB_PDF_ERR_FILE = 0x10001010,
    FMTLIB_PDF_ERR_FILE_MEMORY = 0x10001020,
    FMTLIB_PDF_ERR_PARAMETER = 0x10001040,
    FMTLIB_PDF_ERR_INTERNAL = 0x10001100,
    FMTLIB_PDF_ERR_MEMORY = 0x10002001,
    FMTLIB_PDF_ERR_IMS_WORD = 0x10008100,
    FMTLIB_PDF_ERR_IMS_HEADER = 0x10008101,
    FMTLIB_PDF_ERR_IMS_OBJECT = 0x10008102,
    FMTLIB_PDF_ERR_IMS_COUNT = 0x10008104,
    FMTLIB_PDF_ERR_SIGNING = 0x10008110,
    FMTLIB_PDF_ERR_24 = 0x10008111,
};

// The task's output buffer: capacity, bytes produced and not yet taken, data.
struct FMTLIBPdfBuf {
    int32_t size;
    int32_t used;
    uint8_t* pBuf;
};
inline constexpr int32_t kFmtLibPdfOutputSize = 30928;

// A free part of an output buffer handed to a lower module.
struct FMTLIBPdfRoom {
    int32_t size;
    uint8_t* pBuf;
};

struct FMTLIBPdfTaskInitParam {
    FMTLIBPdfParam** task; // receives the task
    uint16_t max_pages;    // 1 to 8191
};

struct FMTLIBPdfPageInfo {
    uint8_t data_type;    // 0 one coded image, 1 IMS stream
    uint16_t rotate;      // 0, 90, 180, 270
    int32_t media_width;  // 1/100 mm; 0: from the pixels and resolution
    int32_t media_height; // 1/100 mm
    int32_t offset_x;     // 1/100 mm
    int32_t offset_y;
    int32_t image_size; // coded bytes; 0 when settled by the data
    int32_t width;
    int32_t height;
    uint8_t ComponentsPerPixel; // 1 or 3
    uint8_t BitsPerComponent;   // 1 or 8
    uint8_t ColorSpace;         // 0 black and white, 1 grey, 2 colour
    uint8_t compression;        // 3 MH, 4 MMR, 7 JPEG
    int32_t res_x;
    int32_t res_y;
};

// The signing time: a leading block the library does not read, the clock in
// seconds and the offset of the time zone in minutes east of UTC.
struct FMTLIBPdfTime {
    int32_t reserved[9];
    int32_t clock;
    int32_t timezone; // -2460 to 2460
};

struct FMTLIBPdfCertData {
    const uint8_t* data; // DER
    uint32_t length;
};

struct FMTLIBPdfRecipient {
    const FMTLIBPdfCertData* certificate;
    const uint8_t* parray; // 32 entries of 0 or 1
};

enum : int32_t {
    FMTL_PDF_SEQURITY_NONE = 0,
    FMTL_PDF_SEQURITY_PASSWORD = 1,
    FMTL_PDF_SEQURITY_PUBLIC_KEY = 2,
};

struct FMTLIBPdfSecParam {
    int32_t security_type; // 0 none, 1 password, 2 public key
    int32_t encrypt_type;  // 1 RC4 40-bit, 2 RC4 128-bit, 3 AES-128
    uint32_t recipient_num;
    const uint8_t* parray; // 32 permission entries of 0 or 1
    const char* passwd_user;
    const char* passwd_owner;
    const FMTLIBPdfRecipient* recipients;
};

struct FMTLIBPdfIssuerAndSerial {
    const char* issuer;
    const char* serial;
};

struct FMTLIBPdfCertificate {
    uint8_t type; // 1 by index, 2 by issuer and serial number
    int32_t certNum;
    const FMTLIBPdfIssuerAndSerial* issuerAndSerial;
    const int32_t* index;
};

struct FMTLIBPdfAppeaImage {
    int32_t size; // bytes of the JPEG file
    int32_t width;
    int32_t height;
    uint8_t ComponentsPerPixel;
    uint8_t BitsPerComponent;
    uint8_t ColorSpace;  // 1 grey, 2 YCbCr
    uint8_t compression; // 7 JPEG
};

struct FMTLIBPdfAppea {
    const char* filename;
    uint16_t rotate;
    const FMTLIBPdfAppeaImage* image;
};

// 1/100 mm on the displayed page; negative x and y measure from the right
// and the bottom edge.
struct FMTLIBPdfRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct FMTLIBPdfSigParam {
    uint8_t type_of_signature; // 0 none, 1 approval
    uint8_t type_of_timestamp; // 0 none
    const FMTLIBPdfCertificate* certificate;
    int32_t Page;
    FMTLIBPdfRect rect;
    const FMTLIBPdfAppea* Appea; // none: an invisible signature
};

struct FMTLIBPdfFileParam {
    const char* creator; // UTF-8
    const FMTLIBPdfTime* time;
    int32_t tib;
    const FMTLIBPdfSecParam* sec_param;
    const FMTLIBPdfSigParam* sig_param;
};
