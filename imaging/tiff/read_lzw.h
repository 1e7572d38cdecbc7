// The LZW raster reader: a reader node over the LZW engine (lzw_decoder.h)
// decoding one coded strip from the storage's position on.
#pragma once

#include <cstdint>

#include "imaging/core/read_tamvir.h"

class RstReadLZW23 : public RstReadRasterTamvir {
public:
    // Lines of `line_size` bytes (at least the header's raw line size) of the
    // header's raster; `code_size` 1 to 8; `bit_order` 1 for least significant
    // bit first, 0 for most; `tiff` picks the TIFF flavour, else GIF. Bad
    // arguments -2; a header without size, depth, samples or colour type, or
    // not LZW-coded (encoding form 11 or 12), -3.
    static RstRoot* create(InputStorage* storage, const RstHeader& header, uint32_t line_size,
                           uint32_t code_size, int32_t bit_order, int32_t tiff);

    // The input header as raw lines.
    void header(RstHeader& header) const override { header = header_; }
    int line_bytes() const override { return int(line_size_); }
    RstInstanceTamvir* create_instance() override;

private:
    RstReadLZW23(InputStorage* storage, const RstHeader& header, uint32_t line_size,
                 uint32_t code_size, int32_t bit_order, int32_t tiff);

    uint32_t line_size_;
    uint32_t code_size_;
    int32_t bit_order_;
    int32_t tiff_;
    RstHeader header_;
};
