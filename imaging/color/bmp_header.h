// Header records of BMP and DIB files, shared by the writers and the header
// readers. The fields are those of the published BITMAPFILEHEADER and
// BITMAPINFOHEADER, kept in our own records and moved through DataOutput and
// DataInput in little-endian order.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"

// Compressions of biCompression.
enum RstBMPCompression : uint32_t {
    RST_BI_RGB = 0,
    RST_BI_RLE8 = 1,
    RST_BI_RLE4 = 2,
};

// The magic "BM" read as a big-endian 16-bit value.
constexpr uint16_t RST_BMP_MAGIC = 0x424D;
constexpr int RST_BMP_FILE_HEADER_BYTES = 14;
constexpr int RST_BMP_INFO_HEADER_BYTES = 40;

class RstBMPTypes {};

struct RstBMPFileHeader {
    uint16_t bfType = 0; // filled by the reader only; the writer emits the magic itself
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

struct RstBMPInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: bottom row first
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    uint32_t biXPelsPerMeter = 0;
    uint32_t biYPelsPerMeter = 0;
    // Set for the 12-byte core form (3-byte palette entries); never in a file.
    int32_t core_header = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// The info header and its palette: 8 bits, 3 components (red, green, blue)
// as built here, or on the write side the input's own colormap.
struct RstBMPInfo : RstBMPInfoHeader {
    RstCountedPtr<RstColormap> palette;
};

class RstBMPHeader : public RstBMPTypes,
                     public RstPrivateHeader,
                     public RstBMPFileHeader,
                     public RstBMPInfo {};

// Pixels per metre from dots per inch and back, rounded to the nearest.
uint32_t rst_bmp_dpi_to_ppm(uint32_t dpi);
uint32_t rst_bmp_ppm_to_dpi(uint32_t ppm);
