// The image formats the library reads, as the format probe names them. The
// codes are stored by callers and compared as numbers, so they never change;
// 10 and 11 are not used.
#pragma once

#include <cstdint>

class RstImageFormat {
public:
    enum Code : int32_t {
        TIFF = 0,     // any page
        JPEG = 1,     // JFIF, or any JPEG stream
        JPEG_FAX = 2, // JPEG colour fax
        SUNRAS = 3,   // Sun raster
        BMP = 4,
        CALS = 5, // CALS raster type 1
        PNG = 6,
        GIF = 7,
        EDMICS_MMR = 8,
        EXIF = 9,
        PDF = 12, // any page
        EDMICS_RLC = 13,
    };

    explicit RstImageFormat(int32_t code) : code_(code) {}
    virtual ~RstImageFormat() = default;

    int32_t code() const { return code_; }

private:
    int32_t code_;
};
