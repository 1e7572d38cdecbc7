// Readers of uncompressed raster lines from an input storage, and the
// creators that make such a reader over caller memory or a colormap.
#pragma once

#include "imaging/core/read_data.h"

class RstReadRaw : public RstReadData {
public:
    // Checks: storage not null, stride not 0, stride * height within
    // 0x7FFFFFFF; else -2 "RstReadRaw::create()". The lines are read from the
    // storage's current position on.
    static RstRoot* create(InputStorage* storage, const RstHeader& header, unsigned stride,
                           bool bottom_up, bool bit_reverse);

    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override { my_reset(); }
    int line_bytes() const override { return line_bytes_; }
    // Over a byte array without bit reversal, the lines lie where they are
    // read from.
    bool stored_lines(RstStoredLines& lines) const override;
    // The source's read of one line's bytes into the buffer.
    virtual int read_bytes(uint8_t* line);

protected:
    RstReadRaw(InputStorage* storage, const RstHeader& header, unsigned stride, bool bottom_up,
               bool bit_reverse);
    bool my_reset();
    // Seeks the source to the line that comes next; false when it fell short.
    bool seek_current_line();

    int line_bytes_;
    int stride_;
    // Where the first line begins in the storage.
    int origin_;
    int gap_;
    uint32_t remaining_ = 0;
    bool bottom_up_;
};

struct RstReadRawFromByteArray {
    // A raw reader over stride * height of the caller's bytes (not copied;
    // they must stay unchanged until the pipeline has ended).
    static RstRoot* create(const void* bytes, const RstHeader& header, int stride, bool bottom_up,
                           bool bit_reverse);
};

struct RstReadColormap {
    // The header's colormap as a raster of one line; the reader holds the
    // colormap, so the caller may drop it.
    static RstRoot* create(const RstHeader& header);
};

// RstReadRaw::create wrapped in a node that takes the storage over; when no
// node results the storage stays with the caller.
RstRoot* rst_create_object_reader_raw(InputStorage* storage, const RstHeader& header,
                                      unsigned stride, bool bottom_up, bool bit_reverse);
