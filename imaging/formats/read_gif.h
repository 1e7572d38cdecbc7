// GIF images (87a and 89a) for the format probe: the header of the first
// image, its size and colours, from the GIF decoder opened once over the
// storage. A GIF offers no resolution.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/header.h"

class InputStorage;

class RstReadGIFHeader : public RstPrivateHeader {
public:
    // Opens the decoder over the storage once (which checks the header and
    // the geometry and sets up the LZW engine) and leaves the storage at its
    // beginning.
    explicit RstReadGIFHeader(InputStorage* storage);

    // 1 valid, else the failing status: -12 not a GIF, -1 no memory, -3 a
    // broken file, -2 a file without an image.
    int status() const { return status_; }
    // Width, height, one sample of palette indices: 1 bit of gray (entry 0
    // black) or gray reverse for a 2-entry table, else 8 bits of RGB through
    // the colormap of the table; encoding form 11 (LZW).
    const RstHeader& header() const { return header_; }

private:
    int32_t status_ = 1;
    RstHeader header_;
};

class RstReadGIF23 {
public:
    // A new record (owned by the caller) or null: silently for a file that
    // is not a GIF, after a report "RstReadGIF23::private_header()" otherwise.
    static RstReadGIFHeader* private_header(InputStorage* storage);
};

// The plain-function entry the probe holds; forwards to RstReadGIF23.
RstPrivateHeader* rst_read_gif_private_header(InputStorage* storage);
