// Recognises a BMP file on an input storage and reads its headers and
// palette (no pixel data) into a record that gives the image header.
#pragma once

#include <cstdint>

#include "imaging/color/bmp_header.h"

class InputStorage;

class RstReadDIBHeader : public RstBMPHeader {
public:
    // 1 after a good read, else the failure code.
    int32_t status = 1;
    RstHeader header;
};

class RstReadBMPHeader : public RstReadDIBHeader {
public:
    // Reads the file header, info header and palette from the storage's
    // position; the outcome is `status`.
    explicit RstReadBMPHeader(InputStorage* storage);

    // Each returns the bytes consumed while `status` stays positive, else 0.
    int read_file_header(InputStorage* storage);
    int read_info_header(InputStorage* storage);
    // True when the whole palette was read.
    bool read_colormap(InputStorage* storage);

    // Fills the embedded image header from the record and returns it.
    RstHeader& rst_header();
};

class RstReadBMP {
public:
    // A new record (owned by the caller) read from the storage's position,
    // or null: quietly for a file that is not a BMP (so the caller can try
    // other formats), after a report for a broken one.
    static RstReadBMPHeader* private_header(InputStorage* storage);
};
