// The header records the BMP and DIB writers build from an image header and
// write in front of the pixel rows.
#pragma once

#include <cstdint>

#include "imaging/color/bmp_header.h"

class OutputStorage;

// The info header and palette of a DIB.
class RstWriteDIBHeader : public RstBMPHeader {
public:
    // `status` is 1 when the image can be written, -3 when it is refused (the
    // record is built in full regardless), -2 when its rows would not fit the
    // 32-bit sizes of the file.
    RstWriteDIBHeader(const RstHeader& header, uint32_t x_dpi, uint32_t y_dpi);

    // Writes the record at the storage's position; the bytes written, or 0
    // (the storage is moved back to where it was).
    virtual int write_header(OutputStorage* storage);

    // Fills `palette` with a gray ramp of biClrUsed entries: rising from 0
    // when `rising`, else falling from 255.
    void create_gray_cmap(bool rising);

    // Bytes of one padded row.
    uint32_t row_bytes() const;

    int32_t status = 1;
};

// The file header in front of the DIB.
class RstWriteBMPHeader : public RstWriteDIBHeader {
public:
    RstWriteBMPHeader(const RstHeader& header, uint32_t x_dpi, uint32_t y_dpi);
    int write_header(OutputStorage* storage) override;
};
