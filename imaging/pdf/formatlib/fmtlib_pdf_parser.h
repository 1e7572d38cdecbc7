// The converter's reader of coded page data: chunks of one coded image (JPEG,
// MH or MMR) or of an IMS stream go in, image descriptions and pieces of
// coded data come out, with the page's size and resolution.
//
// IMS chunks must divide the stream at word boundaries; an object record or
// page end cut by a chunk's end is completed from the next chunk.
#pragma once

#include <cstdint>

// An image piece's description for the maker.
struct FMTLIBPdfImageParam {
    int32_t kind; // 1 image, 2 mask, 3 masked colour, 6 thumbnail, 7 black and white
    int32_t width;
    int32_t height;
    int32_t row_bytes;
    uint8_t bits;
    uint8_t compression; // 1 uncompressed, 16 MH, 17 MMR, 32 JPEG
    uint8_t color_space; // 1 black and white, 18 grey, 33 RGB, 39 YCbCr
    uint8_t white[3];
    uint8_t color[3];
    int32_t x;
    int32_t y;
    int32_t place_width;
    int32_t place_height;
    int32_t length; // 0: settled by the data
};

struct FMTLIBPdfInputParam {
    uint8_t data_type; // 0 one layer, 1 IMS
    int32_t image_size;
    int32_t width;
    int32_t height;
    uint8_t ComponentsPerPixel;
    uint8_t BitsPerComponent;
    uint8_t ColorSpace;
    uint8_t compression;
    int32_t res_x;
    int32_t res_y;
};

struct FMTLIBPdfParserParam;

// The operations of one input kind.
struct FMTLIBPdfParserOps {
    int (*set_up)(FMTLIBPdfParserParam* p, const FMTLIBPdfInputParam* in);
    int (*first_data)(FMTLIBPdfParserParam* p);
    int (*next_piece)(FMTLIBPdfParserParam* p, const uint8_t** data, int32_t* size);
};

inline constexpr int32_t kFmtLibPdfInbufSize = 30900;
inline constexpr int32_t kFmtLibPdfImsRecord = 68;

struct FMTLIBPdfParserParam {
    uint8_t status;
    int32_t width;
    int32_t height;
    int32_t res_x;
    int32_t res_y;
    int32_t inbuf_size;
    const uint8_t* data; // the current chunk
    int32_t size;
    int32_t pos;
    uint8_t* tmpbuf; // an object record cut by a chunk's end
    int32_t tmp_fill;
    int32_t tmp_pos;
    FMTLIBPdfImageParam image;
    int32_t objects;
    int64_t handed; // bytes of the current object's data handed out
    const FMTLIBPdfParserOps* ops;
};

// Results of FmtLibPdfParserGetImage.
enum {
    FMTLIB_PARSER_NEED_DATA = 1,
    FMTLIB_PARSER_IMAGE = 2,
    FMTLIB_PARSER_PIECE = 3,
    FMTLIB_PARSER_LAST_PIECE = 4,
};

int FmtLibPdfParserInit(FMTLIBPdfParserParam* p);
int FmtLibPdfParserEnd(FMTLIBPdfParserParam* p);
int FmtLibPdfParserInitParam(FMTLIBPdfParserParam* p);
int FmtLibPdfParserGetInbufSize(FMTLIBPdfParserParam* p, int32_t* size);
int FmtLibPdfParserSetParam(FMTLIBPdfParserParam* p, const FMTLIBPdfInputParam* in);
int FmtLibPdfParserSetData(FMTLIBPdfParserParam* p, const uint8_t* data, int32_t size);
int FmtLibPdfParserGetImage(FMTLIBPdfParserParam* p, FMTLIBPdfImageParam* image,
                            const uint8_t** data, int32_t* size);
// size: width and height in pixels; res: horizontal and vertical dpi.
int FmtLibPdfParserGetPageParam(FMTLIBPdfParserParam* p, int32_t size[2], int32_t res[2]);
