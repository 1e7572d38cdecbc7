// The PDF maker: the bytes of a PDF file written step by step into the task's
// output buffer, never into a file. Each step returns 0 when complete, 5 when
// the buffer ran short and the step must run again after it was emptied, or
// a negative code.
//
// Objects 1 to 6 have fixed roles (Info, Catalog, Pages, the signature
// field's array, the widget's array, the signature dictionary); every other
// object takes the next number from 7 on. Offsets of more than 7680 objects
// spill to a temporary file in blocks.
#pragma once

#include <cstdint>

#include "imaging/pdf/formatlib/fmtlib_pdf_disk.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_encryptor.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_parser.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_records.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_signer.h"

inline constexpr int32_t kFmtLibPdfXrefBlock = 7680;
inline constexpr int kFmtLibPdfMaxImages = 258;
inline constexpr int32_t kFmtLibPdfHeadroom = 512;

struct FMTLIBPdfPageParam {
    uint16_t rotate;
    int32_t media_width;
    int32_t media_height;
    int32_t offset_x;
    int32_t offset_y;
};

struct FMTLIBPdfImageEntry {
    int32_t objno;
    uint8_t kind;
    int32_t width;
    int32_t height;
    uint8_t color_space;
    uint8_t color[3];
    int32_t x, y, w, h;
};

struct FMTLIBPdfMakerParam {
    int32_t resume; // -1 when no step is half done
    char line[1152];
    uint8_t file_id[16];
    int32_t last_obj;
    uint32_t* xref_tbl; // kFmtLibPdfXrefBlock offsets
    int64_t position;   // file bytes produced while counting is on
    int64_t startxref;
    bool xref_spilled; // object 7681 exists: blocks went to the xref file
    FMTLIBPdfDiskParam* xref_disk;
    FMTLIBPdfDiskParam* sign_disk;
    FMTLIBPdfDiskParam* appea_disk;
    uint16_t max_pages;
    int32_t* page_objno_tbl;
    int32_t page_num;
    bool encrypt_on;
    bool aes;
    bool sign_on;
    bool appea_on;
    bool digest_on;
    bool count_on;
    int32_t encrypt_objno;
    FMTLIBPdfEncHdl* enc;
    bool enc_object_open;
    bool enc_dic_done;

    // The page being written.
    struct {
        uint16_t rotate;
        int32_t media_width, media_height, offset_x, offset_y;
        int32_t contents_objno;
        int64_t stream_start;
        int64_t stream_length;
        bool outer_q;
        uint8_t procset;
        int32_t page_objno;
    } page;

    struct {
        int status; // 0 nothing, 1 header, 2 data, 3 trailer
        FMTLIBPdfImageEntry* param_tbl;
        int32_t num;
        bool current_thumbnail;
        int32_t pending_mask;
        int64_t written; // declared length from the header on, counted after the trailer
        int64_t stream_start;
        int64_t declared;
        bool hex; // ASCIIHexDecode: the data goes as digits
        int32_t objno;
    } image;

    // The signature field and its appearance.
    struct {
        FMTLIBPdfSignerParam_t* hdl;
        int32_t pageNum;
        FMTLIBPdfRect rect;
        uint16_t rotate;
        double media_w, media_h;
        int32_t acroform_objno;
        int read_status;
        const char* appea_file;
        FMTLIBPdfImageParam appea_image;
        int32_t im0_objno, n0_objno, n2_objno, second_objno, top_objno, widget_objno;
        // The signature step and the tail it writes ahead.
        int sig_stage;
        int32_t predicted;
        int32_t emitted;
        int32_t objend_size;
        int32_t xref_size;
        int32_t trailer_size;
        bool tail_ready;
        const char* tail_path; // the sign file's own path
        int32_t copy_left;
    } sig;
};

int FmtLibPdfMakerInit(FMTLIBPdfMakerParam* m, uint16_t max_pages);
int FmtLibPdfMakerInit2(FMTLIBPdfMakerParam* m, int number, const char* folder);
int FmtLibPdfMakerEnd(FMTLIBPdfMakerParam* m);
int FmtLibPdfMakerInitParam(FMTLIBPdfMakerParam* m);
int FmtLibPdfMakerSetParam(FMTLIBPdfMakerParam* m, const FMTLIBPdfFileParam* file,
                           uint8_t version[2]);
int FmtLibPdfMakerSetSigParam(FMTLIBPdfMakerParam* m, const FMTLIBPdfFileParam* file);
int FmtLibPdfMakerFileHeader(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const uint8_t version[2]);
int FmtLibPdfMakerFileInfo(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* creator,
                           const void* unused);

// Pages and images.
int FmtLibPdfMakerPageParam(FMTLIBPdfMakerParam* m);
int FmtLibPdfMakerSetPageParam(FMTLIBPdfMakerParam* m, const FMTLIBPdfPageParam* in);
int FmtLibPdfMakerImageHeader(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf,
                              const FMTLIBPdfImageParam* image);
// How many of `size` data bytes ImageData can take into the buffer's room now.
int32_t FmtLibPdfMakerImageDataFits(const FMTLIBPdfMakerParam* m, const FMTLIBPdfBuf* pbuf,
                                    int32_t size);
int FmtLibPdfMakerImageData(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const uint8_t* data,
                            int32_t size);
int FmtLibPdfMakerImageTrailer(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerPageContent(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t width,
                              int32_t height, int32_t res_x, int32_t res_y);
int FmtLibPdfMakerPagePage(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t width,
                           int32_t height, int32_t res_x, int32_t res_y);
int FmtLibPdfMakerAbcToDoubleRgb(double* r, double* g, double* b, const uint8_t color[3],
                                 int color_space);
int FmtLibPdfMakerProcessWhitePoint(char* out, size_t out_size, const uint8_t white[3],
                                    int color_space);

// File end, in this order.
int FmtLibPdfMakerFileForm(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileCatalog(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileAppeaData(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileN0(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileN2(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileSecondLv(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileTopLv(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileAnnot(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFilePages(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileEncrypt(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileSignature(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileXref(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);
int FmtLibPdfMakerFileTrailer(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf);

// x1, y1, x2, y2 in points from the caller's rectangle on the displayed page.
int FmtLibPdfMakerCnvRectangle(double pdf[4], const FMTLIBPdfRect* user, int rotate,
                               const double media[2]);

// The write path and its helpers, shared by the maker's files.
int FmtLibPdfMakerPutWordMain(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* text,
                              int32_t objno, int data_type, int more, int encrypt);
int FmtLibPdfMakerPutDataMain(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const uint8_t* data,
                              int32_t length, int32_t objno, int data_type, int more, int encrypt);
int FmtLibPdfMakerOutPutData(FMTLIBPdfMakerParam* m, const uint8_t* data, int32_t length);
int FmtLibPdfMakerSetXref(FMTLIBPdfMakerParam* m, int32_t objno);
// Plain dictionary text, formatted; -4 when it cannot be written.
int FmtLibPdfMakerPutText(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Opens an object: its number (fixed, or 0 for the next), "%d 0 obj\n" and
// "<<\n" when asked; the number or a negative code.
int32_t FmtLibPdfMakerOpenObject(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int32_t fixed,
                                 bool dict);
inline int32_t FmtLibPdfMakerRoom(const FMTLIBPdfBuf* pbuf) {
    return pbuf->size - pbuf->used;
}
// The free room of pbuf, for a step that writes into it itself (the
// signer's and the encryptor's dictionaries).
inline FMTLIBPdfRoom FmtLibPdfMakerFreeRoom(FMTLIBPdfBuf* pbuf) {
    return FMTLIBPdfRoom{FmtLibPdfMakerRoom(pbuf), pbuf->pBuf + pbuf->used};
}
// The `n` bytes such a step put into the free room taken in as output
// (digested and counted); `r` is the step's result, 6 while it has more to
// come. 5 then, 0 when it is done, else a negative code.
int FmtLibPdfMakerTakeRoom(FMTLIBPdfMakerParam* m, FMTLIBPdfBuf* pbuf, int r, int32_t n);
