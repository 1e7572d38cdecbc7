/*
 * Turns raw pages by quarter turns in square blocks and delivers the result line by line. initiate
 * pads the page to whole blocks, reads the input one band of block_ rows at a time into page_, and
 * has turn_band write each band into its columns of out_page_. Padding may end up at the top or
 * left of the turned page, so first_line_ marks where the real output starts, and read copies from
 * there in steps of stride_. Requests the block form cannot serve go back to RstRotate90.
 */
#include "imaging/geometry/rotate90_block.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/geometry/rotate90_tile.h"

bool rst_rotate90_block_test(const RstHeader& h, int32_t degrees, int32_t block) {
    // Normalised here too, so -90 is accepted as 270.
    const int32_t angle = RstRotate90::normalise(degrees);
    if (h.encoding_form != RST_FORM_RAW || (angle != 90 && angle != 270)) {
        return false;
    }
    if (h.bits == 1 && h.samples == 1) {
        return block >= 8 && block <= 32;
    }
    if (h.bits == 8 && (h.samples == 1 || h.samples == 3)) {
        return block >= 8 && block <= 4096;
    }
    return false;
}

RstRotate90Block::RstRotate90Block(RstRoot* input, int32_t degrees, uint32_t block)
    : RstRotate90(input, degrees), block_(block) {}

RstRoot* RstRotate90Block::create(RstRoot* input, int32_t degrees) {
    if (!input) {
        rst_report(RST_E_INVALID, "RstRotate90Block::create()");
        return nullptr;
    }
    RstInputGuard guard(input);
    // The block sizes for which RstRotate90::create runs its test before coming here.
    const int32_t block = RstHeader(*input).bits == 1 ? 32 : 200;
    RstRoot* node = create(input, degrees, block);
    return node ? rst_create_end(node, guard) : nullptr;
}

RstRoot* RstRotate90Block::create(RstRoot* input, int32_t degrees, int32_t block) {
    const int32_t angle = normalise(degrees);
    if (!input) {
        rst_report(RST_E_INVALID, "RstRotate90Block::create()");
        return nullptr;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    RstRoot* node = nullptr;
    if (!rst_rotate90_block_test(h, angle, block)) {
        // Passing false for `block` keeps RstRotate90::create from choosing this class again,
        // which would go round without end.
        node = RstRotate90::create(input, angle, false);
    } else if (h.bits == 1) {
        node = RstRotate90Block_1::create(input, angle, block);
    } else if (h.samples == 1) {
        node = RstRotate90Block_8::create(input, angle, block);
    } else {
        node = RstRotate90Block_24::create(input, angle, block);
    }
    // Angle 0 comes back from RstRotate90::create as the input itself. There is no new node to
    // finish, so the guard is disarmed and the caller gets its raster back.
    if (node == input) {
        guard.disarm();
        return input;
    }
    return node ? rst_create_end(node, guard) : nullptr;
}

// --- creators ---------------------------------------------------------------------

struct RstRotate90BlockMaker {
    template <class Node>
    static RstRoot* make(RstRoot* input, int32_t degrees, int32_t block, const char* name) {
        if (!input) {
            rst_report(RST_E_INVALID, std::string(name) + "::create");
            return nullptr;
        }
        // Tests the block size as make_depth passes it on; the rounded sizes 8, 16 and 32 all lie
        // in the range for 1-bit pages.
        if (!rst_rotate90_block_test(RstHeader(*input), degrees, block)) {
            rst_report(RST_E_INVALID, std::string(name) + "::create()");
            return nullptr;
        }
        RstInputGuard guard(input);
        return rst_create_end(new (std::nothrow) Node(input, degrees, uint32_t(block)), guard);
    }
};

namespace {

template <class Turn90, class Turn270>
RstRoot* make_depth(RstRoot* input, int32_t degrees, int32_t block, const char* where,
                    bool bilevel) {
    const int32_t angle = RstRotate90::normalise(degrees);
    if (!input || !rst_rotate90_block_test(RstHeader(*input), angle, block)) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Sizes go to the nearest of the three: 11 gives 8, 12 gives 16 and 24 gives 32. turn_tile_1
    // works on eight rows at a time, so a band of 12 rows would be read up to row 15, past its
    // end.
    if (bilevel) {
        if (block < 8 || block > 32) {
            rst_report(RST_E_INVALID, where);
            return nullptr;
        }
        // The tile sizes the bit transposes are made for.
        block = block < 12 ? 8 : block < 24 ? 16 : 32;
    }
    RstInputGuard guard(input);
    // The block test lets only 90 and 270 through, so whatever is not 90 is 270.
    RstRoot* node = angle == 90 ? Turn90::create(input, block) : Turn270::create(input, block);
    return node ? rst_create_end(node, guard) : nullptr;
}

} // namespace

RstRoot* RstRotate90Block_1::create(RstRoot* input, int32_t degrees, int32_t block) {
    return make_depth<RstRotate90Block_1_90, RstRotate90Block_1_270>(
        input, degrees, block, "RstRotate90Block_1::create()", true);
}
RstRoot* RstRotate90Block_8::create(RstRoot* input, int32_t degrees, int32_t block) {
    return make_depth<RstRotate90Block_8_90, RstRotate90Block_8_270>(
        input, degrees, block, "RstRotate90Block_8::create()", false);
}
RstRoot* RstRotate90Block_24::create(RstRoot* input, int32_t degrees, int32_t block) {
    return make_depth<RstRotate90Block_24_90, RstRotate90Block_24_270>(
        input, degrees, block, "RstRotate90Block_24::create()", false);
}

#define RST_ROTATE90_BLOCK_CREATE(Name, Degrees)                                                   \
    RstRoot* Name::create(RstRoot* input, int32_t block) {                                         \
        return RstRotate90BlockMaker::make<Name>(input, Degrees, block, #Name);                    \
    }

RST_ROTATE90_BLOCK_CREATE(RstRotate90Block_1_90, 90)
RST_ROTATE90_BLOCK_CREATE(RstRotate90Block_1_270, 270)
RST_ROTATE90_BLOCK_CREATE(RstRotate90Block_8_90, 90)
RST_ROTATE90_BLOCK_CREATE(RstRotate90Block_8_270, 270)
RST_ROTATE90_BLOCK_CREATE(RstRotate90Block_24_90, 90)
RST_ROTATE90_BLOCK_CREATE(RstRotate90Block_24_270, 270)

#undef RST_ROTATE90_BLOCK_CREATE

// --- the turn ---------------------------------------------------------------------

namespace {

// An 8 x 8 bit matrix, row i in byte i (most significant bit = column 0),
// transposed: byte i of the result holds column i, row 0 in its most
// significant bit.
inline void transpose8(const uint8_t in[8], uint8_t out[8]) {
    // The matrix is packed with row 0 in the top byte. Three exchanges across the diagonal follow:
    // single bits within 2 x 2 squares, 2 x 2 squares within 4 x 4 ones, then the 4 x 4 quarters.
    // In each, t marks the bits that differ between the two places, and the XOR flips both. Row 0,
    // column 1 (in[0] = 0x40) moves down 7 bits in the first step and comes out as out[1] = 0x80.
    uint64_t x = 0;
    for (int i = 0; i < 8; ++i) {
        x = (x << 8) | in[i];
    }
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    for (int i = 7; i >= 0; --i) {
        out[i] = uint8_t(x);
        x >>= 8;
    }
}

bool checked_product(size_t a, size_t b, size_t& out) {
    // The division finds an overflow before it happens, and the test for 0 keeps it from dividing
    // by zero; `out` is left alone on failure.
    if (a != 0 && b > SIZE_MAX / a) {
        return false;
    }
    out = a * b;
    return true;
}

} // namespace

bool RstRotate90Block::initiate() {
    const char* where = "RstRotate90Block::initiate()";
    const uint32_t b = block_;
    const uint64_t width = uint64_t(std::max(in_width_, 0));
    const uint64_t height = uint64_t(std::max(in_height_, 0));
    // Both sides are rounded up to whole blocks: with b = 32, width 100 gives 128 and height 50
    // gives 64.
    const uint64_t wp = (width + b - 1) / b * b;
    const uint64_t hp = (height + b - 1) / b * b;
    // p is 0 for 1-bit pages, whose byte counts are pixels divided by 8; this comes out even
    // because b is then a multiple of 8.
    const int p = pixel_bytes();
    const int64_t in_line = header_.raw_line_bytes();
    const uint64_t band_line = p == 0 ? wp / 8 : wp * uint64_t(p);
    out_row_bytes_ = size_t(p == 0 ? hp / 8 : hp * uint64_t(p));
    size_t band_bytes = 0;
    size_t page_bytes = 0;
    // The padded page is held whole, as the whole-page form holds its page:
    // the same storage limit, checked before anything is allocated.
    if (wp > INT32_MAX || hp > INT32_MAX || in_line < 0 || uint64_t(in_line) > band_line ||
        !checked_product(size_t(band_line), b, band_bytes) || band_bytes == SIZE_MAX ||
        !checked_product(size_t(wp), out_row_bytes_, page_bytes) ||
        !rst_fits_storage(uint64_t(band_bytes) + page_bytes)) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    padded_width_ = uint32_t(wp);
    padded_height_ = uint32_t(hp);
    in_line_bytes_ = int32_t(in_line);
    // Every byte of the output lines is written by the turn, so the page is
    // not cleared first; band rows the input does not fill are cleared below.
    page_ = rst_turn_allocate(band_bytes + rst_turn_slack);
    out_page_ = rst_turn_allocate(page_bytes);
    if (!page_ || !out_page_) {
        page_.reset();
        out_page_.reset();
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    // Both the band size and in_line come from the input's header, so the swap has to wait until
    // here.
    std::swap(header_.width, header_.height);
    const int64_t out_line = header_.raw_line_bytes();
    if (out_line > INT32_MAX) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    out_line_bytes_ = int32_t(out_line);

    // The 1-bit 90-degree turn shifts the input down by the rows added at
    // the top, so that every output line starts on a byte boundary.
    const uint32_t offset = (p == 0 && degrees_ == 90) ? uint32_t(hp - height) : 0;
    RstRead* source = input_reader();
    int32_t next_row = 0;
    for (uint32_t band_row = 0; band_row < padded_height_; band_row += b) {
        // The offset is smaller than a block, so only the first band can have empty rows at its
        // top. With height 50 and b = 32 it is 14: the first band takes input rows 0 to 17 at 14
        // to 31, the second takes rows 18 to 49 and is full.
        const uint32_t first = band_row < offset ? offset - band_row : 0;
        uint32_t rows = first;
        for (uint32_t i = first; i < b && next_row < in_height_; ++i, ++next_row) {
            uint8_t* to = page_.get() + size_t(i) * size_t(band_line);
            if (source->read(to) != in_line_bytes_) {
                out_line_bytes_ = 0;
                rst_report(RST_E_HEADER, where);
                return false;
            }
            // One past the last row filled; it stays at `first` when the input has no row left for
            // the band.
            rows = i + 1;
        }
        // Rows above the first input row and below the last one are white,
        // and so are the bits they give past the end of an output line.
        std::memset(page_.get(), 0, size_t(first) * size_t(band_line));
        std::memset(page_.get() + size_t(rows) * size_t(band_line), 0,
                    size_t(b - rows) * size_t(band_line));
        turn_band(page_.get(), band_row, rows, size_t(band_line));
    }

    stride_ = int32_t(out_row_bytes_);
    if (degrees_ == 90) {
        first_line_ = out_page_.get() + (p == 0 ? 0 : size_t(hp - height) * size_t(p));
    } else {
        first_line_ = out_page_.get() + size_t(wp - width) * out_row_bytes_;
    }
    // Everything is in the turned page now.
    page_.reset();
    end_inputs();
    return true;
}

void RstRotate90Block::turn_band(const uint8_t* band, uint32_t band_row, uint32_t rows,
                                 size_t band_line_bytes) {
    const int p = pixel_bytes();
    // Stops at the input's width, so blocks are not started for columns that are padding alone. A
    // 1-bit band is turned with its white rows, an 8-bit one only as far as `rows`.
    for (uint32_t x = 0; x < uint32_t(in_width_); x += block_) {
        if (p == 0) {
            turn_tile_1(band, band_line_bytes, band_row, x);
        } else {
            turn_tile_8(band, band_line_bytes, band_row, rows, x, p);
        }
    }
}

void RstRotate90Block::turn_tile_1(const uint8_t* band, size_t band_line_bytes, uint32_t band_row,
                                   uint32_t tile_x) {
    const uint32_t b = block_;
    const uint32_t last_x = std::min<uint32_t>(tile_x + b, uint32_t(in_width_));
    uint8_t in[8];
    uint8_t out[8];
    for (uint32_t r0 = 0; r0 < b; r0 += 8) {
        const uint32_t row = band_row + r0; // padded row of band row r0
        // The last step may cover columns past the input's width, but b is a multiple of 8, so
        // they stay within the padded page. With width 100, columns 96 to 103 are turned and the
        // rows made from 100 to 103 are not delivered.
        for (uint32_t x = tile_x; x < last_x; x += 8) {
            const size_t column_byte = x / 8;
            if (degrees_ == 90) {
                // Row R lands in column Hp - 1 - R: the bottom row of the
                // eight comes first.
                for (int j = 0; j < 8; ++j) {
                    in[j] = band[size_t(r0 + 7 - j) * band_line_bytes + column_byte];
                }
            } else {
                for (int j = 0; j < 8; ++j) {
                    in[j] = band[size_t(r0 + j) * band_line_bytes + column_byte];
                }
            }
            transpose8(in, out);
            // Eight input rows make one byte of each output row. With a padded height of 64, rows
            // 0 to 7 go to byte 7 at 90 degrees and to byte 0 at 270.
            const size_t out_byte =
                degrees_ == 90 ? size_t(padded_height_ - 8 - row) / 8 : size_t(row) / 8;
            for (int t = 0; t < 8; ++t) {
                const uint32_t column = x + uint32_t(t);
                // out[t] holds column x + t, which becomes page row x + t at 90 degrees and is
                // counted from the bottom of the padded page at 270.
                const uint32_t out_row = degrees_ == 90 ? column : padded_width_ - 1 - column;
                out_page_[size_t(out_row) * out_row_bytes_ + out_byte] = out[t];
            }
        }
    }
}

void RstRotate90Block::turn_tile_8(const uint8_t* band, size_t band_line_bytes, uint32_t band_row,
                                   uint32_t rows, uint32_t tile_x, int p) {
    const uint32_t last_x = std::min<uint32_t>(tile_x + block_, uint32_t(in_width_));
    const bool clockwise = degrees_ == 90;
    const ptrdiff_t band_line = ptrdiff_t(band_line_bytes);
    const ptrdiff_t out_line = ptrdiff_t(out_row_bytes_);
    // Column c of the band becomes output row c (clockwise) or Wp - 1 - c,
    // in small tiles; clockwise, band row i lands in column Hp - 1 - R of
    // its row (R its padded row), so the tile is read from its last row up.
    for (uint32_t c0 = tile_x; c0 < last_x; c0 += rst_turn_tile) {
        const int lines = int(std::min<uint32_t>(rst_turn_tile, last_x - c0));
        // Rows past `rows` are not turned, so their places in out_page_ stay unwritten; they lie
        // outside the part of the page that read copies.
        for (uint32_t i0 = 0; i0 < rows; i0 += rst_turn_tile) {
            const int count = int(std::min<uint32_t>(rst_turn_tile, rows - i0));
            const uint8_t* src = band + size_t(c0) * size_t(p);
            uint8_t* dst;
            ptrdiff_t dst_line;
            ptrdiff_t src_step;
            if (clockwise) {
                // The last row of the tile gives its leftmost output pixel. With height 50 padded
                // to 64, band_row 32 and last 17, that is column 64 - 1 - 32 - 17 = 14, just where
                // first_line_ starts.
                const uint32_t last = i0 + uint32_t(count) - 1;
                src += size_t(last) * band_line_bytes;
                dst = out_page_.get() + size_t(c0) * out_row_bytes_ +
                      size_t(padded_height_ - 1 - band_row - last) * size_t(p);
                dst_line = out_line;
                src_step = -band_line;
            } else {
                src += size_t(i0) * band_line_bytes;
                // Columns further right go to page rows further up, so the target starts at the
                // row for c0 and steps backwards.
                dst = out_page_.get() + size_t(padded_width_ - 1 - c0) * out_row_bytes_ +
                      size_t(band_row + i0) * size_t(p);
                dst_line = -out_line;
                src_step = band_line;
            }
            // The pixel size is a template argument and must be fixed at compile time; the block
            // test admits no 8-bit pages but those of 1 or 3 samples.
            if (p == 1) {
                rst_turn_pixels<1>(dst, dst_line, src, 1, src_step, lines, count);
            } else {
                rst_turn_pixels<3>(dst, dst_line, src, 3, src_step, lines, count);
            }
        }
    }
}

int RstRotate90Block::read(uint8_t* line) {
    const int32_t y = take_line();
    if (y < 0) {
        return 0;
    }
    // stride_ is the padded row size, which can exceed out_line_bytes_; the padding left at the
    // end of a row is not copied.
    std::memcpy(line, first_line_ + size_t(y) * size_t(stride_), size_t(out_line_bytes_));
    return out_line_bytes_;
}
