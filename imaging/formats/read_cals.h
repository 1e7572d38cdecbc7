// CALS type 1 raster files: a 2048-byte text header of sixteen 128-byte
// records (keyword, value, blanks) followed by MMR-coded bilevel data. The
// header reader recognises the file for the format probe and describes the
// image; the coded data is left to the MMR decoder.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/core/bases.h"
#include "imaging/core/header.h"

class InputStorage;

// Values shared by the CALS records; holds no data.
class RstCALSRasterTypes {
public:
    static constexpr int RECORD_BYTES = 128;
    static constexpr int HEADER_BYTES = 2048;
    // Bit-order options of the reader: 0, 1 and 2 are stored as given,
    // DETECT looks for the bit-order sentences in the notes record.
    static constexpr int BIT_ORDER_DETECT = 3;
};

class RstCALSRasterHeader : public RstPrivateHeader, public RstCALSRasterTypes {
public:
    int32_t raster_type = 1;
    int32_t orientation = 0;
    int32_t line_direction = 270;
    int32_t pixels_per_line = 0;
    int32_t lines = 0;
    int32_t density = 200; // dots per inch, both directions
    int32_t bit_order = 0; // 1 up, 0 down, 2 not stated
    // Records 1 to 6 and 11 as they stand, trailing blanks removed.
    std::string srcdocid, dstdocid, txtfilid, figid, srcgph, doccls, notes;

    // 1 valid; -12 not a CALS file, -13 a broken header, -11 cut short.
    int status() const { return status_; }
    // 1 bit, 1 sample, MMR-coded, 0 is white.
    RstHeader rst_header() const;

protected:
    int32_t status_ = 1;
};

class RstReadCALSRasterHeader : public RstCALSRasterHeader {
public:
    // Reads the header from the storage's position; `bit_order_option` is
    // 0 to 2 (stored) or BIT_ORDER_DETECT.
    RstReadCALSRasterHeader(InputStorage* storage, int bit_order_option);

    // Bytes consumed: 2048 after a complete header, else 0.
    int result() const { return result_; }

private:
    int read(InputStorage* storage, int bit_order_option);

    int result_ = 0;
};

class RstReadCALSRaster {
public:
    // A new record (owned by the caller) read from the storage's position
    // with bit-order detection, or null: silently for a file that is not
    // CALS, after a report "RstReadCALSRaster" otherwise.
    static RstReadCALSRasterHeader* private_header(InputStorage* storage);
};
