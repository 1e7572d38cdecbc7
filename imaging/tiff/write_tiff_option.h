// What a caller asks of a TIFF page: a complete field record preset from a
// few arguments, plus the coding option of the strips. The page writers copy
// it, so the caller may destroy it once the writer exists.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/tiff/write_tiff_header.h"

class RstWriteTIFFOption : public RstWriteTIFFHeader {
public:
    // Resolutions in dots per inch (both non-zero), an encode type of 0, 1, 2,
    // 3, 4, 6, 7 or 10, RowsPerStrip (0: one strip), and a coding option of
    // that encode type or none (a clone is kept).
    RstWriteTIFFOption(uint32_t x_dpi, uint32_t y_dpi, int encode_type, uint32_t rows_per_strip,
                       const RstCodingOption* option = nullptr);
    RstWriteTIFFOption(const RstWriteTIFFOption& other) = default;
    // Every field and the (shared) coding option of another option.
    RstWriteTIFFOption& operator=(const RstWriteTIFFOption& other) = default;

    const RstCountedPtr<RstCodingOption>& encode_option() const { return encode_option_; }
    void set_encode_option(const RstCountedPtr<RstCodingOption>& option) {
        encode_option_ = option;
    }

protected:
    RstCountedPtr<RstCodingOption> encode_option_;
};

// A mixed-raster-content page; its primary IFD is the mask layer.
class RstWriteTIFFMRCOption : public RstWriteTIFFOption {
public:
    // Mode 0 mask, background and foreground; 1 mask and foreground; 2 mask
    // and background. Reductions 1, 2, 4 or 8.
    RstWriteTIFFMRCOption(int mode, uint32_t x_dpi, uint32_t y_dpi, uint32_t rows_per_strip,
                          const RstCodingOption* mask, const RstCodingOption* background,
                          const RstCodingOption* foreground, int background_reduction,
                          int foreground_reduction);
    // The field record of any option, without its coding options: two layers,
    // no reduction.
    explicit RstWriteTIFFMRCOption(const RstWriteTIFFOption& fields);

    int32_t background_reduction = 1;
    int32_t foreground_reduction = 1;
    int32_t mode = 1;
    RstCountedPtr<RstCodingOption> foreground_option;
    RstCountedPtr<RstCodingOption> background_option;
};

// The option used when an MRC page comes without one.
RstWriteTIFFMRCOption rst_default_write_tiff_mrc_option();

// One stripe of a background or foreground layer.
class RstWriteTIFFMRCChildOption : public RstWriteTIFFOption {
public:
    RstWriteTIFFMRCChildOption(uint32_t x_dpi, uint32_t y_dpi, const RstCodingOption* option);
};

// YCbCrSubSampling of a JPEG sampling code (0x11101110 4:4:4, 0x12201110
// 4:2:2, 0x12201220 4:2:0, 0x14401110 4:1:1); false for any other code.
bool rst_tiff_sub_sampling(uint32_t sampling, uint16_t& horizontal, uint16_t& vertical);

// The unsigned rational nearest below x with a power-of-two denominator,
// reduced; exact integers give x/1. Refuses (-2) negative values and values
// of 2^31 or more, which have no such form in 32 bits.
RstRational rst_rational_from_double(double x);
