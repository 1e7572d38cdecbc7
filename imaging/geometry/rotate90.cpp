/*
 * Picks a rotation node by encoding, depth and angle, and carries out the whole-page turns. The
 * header is checked at creation; initiate then pulls the input line by line into page_, as plain
 * rows for 1-bit pages and 180-degree turns, or as column strips for 8-bit quarter turns. A read
 * takes the next line number from take_line and builds that line from the page: directly for 1-bit
 * lines and half turns, or by a copy from the band that band_line turns for many lines at once.
 * Before initiate, out_line_bytes_ is 0 and take_line hands out no line.
 */
#include "imaging/geometry/rotate90.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/geometry/rotate90_block.h"
#include "imaging/geometry/rotate90_rle.h"
#include "imaging/geometry/rotate90_tile.h"

int32_t RstRotate90::normalise(int32_t degrees) {
    // The remainder keeps the sign of the dividend: -90 stays -90 and becomes 270, while 450
    // becomes 90.
    int32_t angle = degrees % 360;
    return angle < 0 ? angle + 360 : angle;
}

RstRotate90::RstRotate90(RstRoot* input, int32_t degrees)
    : RstProcess(input), header_(*input), degrees_(normalise(degrees)) {
    // The input's size is kept apart from header_, because initiate swaps width and height there
    // for quarter turns and the page is still addressed by the input's own size.
    in_width_ = header_.width;
    in_height_ = header_.height;
}

RstRoot* RstRotate90::create(RstRoot* input, int32_t degrees, bool block) {
    const char* where = "RstRotate90::create()";
    const int32_t angle = normalise(degrees);
    if (!input || angle % 90 != 0) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Angle 0 leaves before the guard is set up, so the input goes back to the caller without ever
    // having been under it.
    if (angle == 0) {
        return input;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    RstRoot* node = nullptr;
    // The order of the tests matters. The block forms are tried before the whole-page ones, and
    // rst_rotate90_block_test turns down 180 degrees and four samples, so those fall through to
    // the depth branches below. The sizes 32 and 200 are the ones RstRotate90Block::create picks
    // by itself.
    if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        node = RstRotate90RLE::create(input, angle);
    } else if (block && h.bits == 1 && rst_rotate90_block_test(h, angle, 32)) {
        node = RstRotate90Block::create(input, angle);
    } else if (block && h.bits == 8 && rst_rotate90_block_test(h, angle, 200)) {
        node = RstRotate90Block::create(input, angle);
    } else if (h.encoding_form == RST_FORM_RAW && h.bits == 1 && h.samples == 1) {
        node = RstRotate90_1::create(input, angle);
    } else if (h.bits == 8 && h.samples == 1) {
        // The 8-bit branches do not look at the encoding form; make_depth does, and refuses
        // anything but raw lines with RST_E_HEADER.
        node = RstRotate90_8::create(input, angle);
    } else if (h.bits == 8 && h.samples == 3) {
        node = RstRotate90_24::create(input, angle);
    } else if (h.bits == 8 && h.samples == 4) {
        node = RstRotate90_32::create(input, angle);
    } else {
        rst_report(RST_E_OPTION, where);
        return nullptr;
    }
    return node ? rst_create_end(node, guard) : nullptr;
}

bool RstRotate90::initiate() {
    const char* where = "RstRotate90::initiate()";
    // Has to be taken while header_ still describes the input, before the swap further down.
    const int64_t in_line = header_.raw_line_bytes();
    if (in_width_ < 0 || in_height_ < 0 || in_line < 0 || in_line > INT32_MAX) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    in_line_bytes_ = int32_t(in_line);
    const size_t rows = size_t(in_height_);
    const size_t row_bytes = size_t(in_line_bytes_);
    // The 8-bit quarter turns keep the page as strips of rst_turn_band
    // columns, each strip's rows one after the other: a band of output lines
    // then reads one stretch of memory instead of a few bytes of every row,
    // each on a page of memory of its own.
    const int pixel = header_.bits == 8 ? header_.samples : 0;
    // A half turn reads whole rows backwards, which already lie together in memory, so it keeps
    // plain rows, as 1-bit pages do.
    strips_ = pixel > 0 && degrees_ != 180;
    strip_pitch_ = size_t(rst_turn_band) * size_t(pixel);
    // Rounded up, and the last strip gets its full pitch even if the page fills only part of it.
    // With a band of 64, for instance, width 150 takes three strips.
    const size_t strips = strips_ ? (size_t(in_width_) + rst_turn_band - 1) / rst_turn_band : 0;
    const uint64_t page_bytes =
        strips_ ? uint64_t(strips) * rows * strip_pitch_ : uint64_t(rows) * row_bytes;
    // The sum is tested in 64 bits before it is narrowed to size_t for the allocation.
    if (!rst_fits_storage(page_bytes + rst_turn_slack)) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    page_ = rst_turn_allocate(size_t(page_bytes) + rst_turn_slack);
    if (!page_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    // From here on header_ describes the output, so the line size that follows is that of a turned
    // line.
    if (degrees_ != 180) {
        std::swap(header_.width, header_.height);
    }
    const int64_t out_line = header_.raw_line_bytes();
    if (out_line > INT32_MAX) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    out_line_bytes_ = int32_t(out_line);
    // Band starts are multiples of rst_turn_band from 0 up, so -1 matches none and the first
    // request fills the band.
    band_first_ = -1;
    if (header_.bits == 8 && degrees_ != 180) {
        band_.reset(
            new (std::nothrow)
                uint8_t[std::max<size_t>(1, size_t(rst_turn_band) * size_t(out_line_bytes_))]);
        if (!band_) {
            // A zero line size makes take_line refuse, so no line comes out of a node that failed
            // here.
            out_line_bytes_ = 0;
            rst_report(RST_E_NOMEM, where);
            return false;
        }
    }
    RstRead* source = input_reader();
    std::unique_ptr<uint8_t[]> line;
    // A row is scattered over all strips and needs a line to be read into first; plain rows are
    // read straight into their place in the page.
    if (strips_) {
        line.reset(new (std::nothrow) uint8_t[std::max<size_t>(1, row_bytes)]);
        if (!line) {
            out_line_bytes_ = 0;
            rst_report(RST_E_NOMEM, where);
            return false;
        }
    }
    for (int32_t r = 0; r < in_height_; ++r) {
        uint8_t* to = strips_ ? line.get() : page_.get() + size_t(r) * row_bytes;
        // A line of another length ends the whole turn, since every output line of a quarter turn
        // needs a pixel from each input row.
        if (source->read(to) != in_line_bytes_) {
            out_line_bytes_ = 0;
            rst_report(RST_E_HEADER, where);
            return false;
        }
        if (strips_) {
            store_in_strips(r, line.get(), size_t(pixel));
        }
    }
    // The page holds everything: the chain above can go now.
    end_inputs();
    return true;
}

// Strip s holds the columns from strip_column(s) on, rst_turn_band of them
// (fewer at the page's edge): counted from the left edge at 90 degrees and
// from the right edge at 270, so that every band of output lines is one
// strip.
int64_t RstRotate90::strip_column(size_t s) const {
    // With a band of 64 and width 150, strip 2 starts at column 128 for 90 degrees, but at 150 -
    // 192 = -42 for 270. The negative start is intended: it puts the partly filled strip at the
    // left edge, where the last output lines of a 270-degree turn come from.
    return degrees_ == 90 ? int64_t(s) * rst_turn_band
                          : int64_t(in_width_) - int64_t(s + 1) * rst_turn_band;
}

void RstRotate90::store_in_strips(int32_t r, const uint8_t* line, size_t pixel) {
    const size_t strip_bytes = size_t(in_height_) * strip_pitch_;
    const size_t strips = (size_t(in_width_) + rst_turn_band - 1) / rst_turn_band;
    for (size_t s = 0; s < strips; ++s) {
        // The source range is clipped to the page, while the target keeps the offset first - c0,
        // so that a column has the same place in its strip whether the strip is full or not. In
        // the 270-degree case of width 150 and band 64, strip 2 takes columns 0 to 21 and stores
        // them from pixel 42 on.
        const int64_t c0 = strip_column(s);
        const int64_t first = std::max<int64_t>(c0, 0);
        const int64_t end = std::min<int64_t>(c0 + rst_turn_band, in_width_);
        std::memcpy(page_.get() + s * strip_bytes + size_t(r) * strip_pitch_ +
                        size_t(first - c0) * pixel,
                    line + size_t(first) * pixel, size_t(end - first) * pixel);
    }
}

template <int P> const uint8_t* RstRotate90::band_line(int32_t y) {
    const size_t line_bytes = size_t(out_line_bytes_);
    const int32_t first = y / rst_turn_band * rst_turn_band;
    // Lines asked for in order turn each band once, and a band that is skipped entirely is not
    // turned at all. After reset, a band still held is used again, as the page does not change.
    if (first != band_first_) {
        const int lines = int(std::min<int32_t>(rst_turn_band, header_.height - first));
        const ptrdiff_t stride = ptrdiff_t(strip_pitch_);
        const bool clockwise = degrees_ == 90;
        // The band is strip first / rst_turn_band: output line first + k is
        // its column k (clockwise) or rst_turn_band - 1 - k. The first pixel
        // of output line `first`, pixel i of it at i * step.
        const uint8_t* strip =
            page_.get() + size_t(first / rst_turn_band) * size_t(in_height_) * strip_pitch_;
        // Follows the pixel mapping: at 90 degrees an output line starts in the bottom row and
        // climbs, at 270 it starts in the top row and descends. The next output line lies one
        // pixel to the right at 90 and one to the left at 270, which is what `along` holds.
        const uint8_t* top = clockwise ? strip + size_t(in_height_ - 1) * strip_pitch_
                                       : strip + ptrdiff_t(rst_turn_band - 1) * P;
        const ptrdiff_t step = clockwise ? -stride : stride;
        const ptrdiff_t along = clockwise ? P : -P;
        // At 270 degrees the lines run leftwards from `top`, so the last line of the band has the
        // lowest address; the prefetch is given that one, with lines * P bytes to cover.
        const uint8_t* lowest = clockwise ? top : top - ptrdiff_t(lines - 1) * P;
        // The outer loop goes along the input rows, a tile of them at a time, so that the next
        // group of rows can be fetched ahead while this one is turned.
        for (int32_t i0 = 0; i0 < in_height_; i0 += rst_turn_tile) {
            const int count = int(std::min<int32_t>(rst_turn_tile, in_height_ - i0));
            const int32_t next = i0 + rst_turn_tile;
            if (next < in_height_) {
                rst_turn_prefetch(lowest + ptrdiff_t(next) * step, step,
                                  int(std::min<int32_t>(rst_turn_tile, in_height_ - next)),
                                  lines * P);
            }
            for (int k0 = 0; k0 < lines; k0 += rst_turn_tile) {
                // The target is pixel i0 of band line k0 and the source is the same pixel found
                // through the two steps; tiles at the edges shrink to the lines and pixels left.
                rst_turn_pixels<P>(band_.get() + size_t(k0) * line_bytes + size_t(i0) * P,
                                   ptrdiff_t(line_bytes),
                                   top + ptrdiff_t(k0) * along + ptrdiff_t(i0) * step, along, step,
                                   std::min(rst_turn_tile, lines - k0), count);
            }
        }
        // Set only after the whole band is turned, as it marks the contents of band_ as valid for
        // these lines.
        band_first_ = first;
    }
    return band_.get() + size_t(y - first) * line_bytes;
}

int32_t RstRotate90::take_line() {
    // A line size of 0 covers a node not yet initiated as well as one whose page could not be
    // read.
    if (out_line_bytes_ == 0 || line_ >= header_.height) {
        return -1;
    }
    return line_++;
}

// Moves the line counter without building anything, and returns less than n when fewer lines are
// left.
uint32_t RstRotate90::skip(uint32_t n) {
    const uint32_t left = line_ < header_.height ? uint32_t(header_.height - line_) : 0;
    const uint32_t done = std::min(n, left);
    line_ += int32_t(done);
    return done;
}

// --- creators ---------------------------------------------------------------------

struct RstRotate90Maker {
    // An angle class over `input`, with its own texts.
    template <class Node>
    static RstRoot* make(RstRoot* input, int32_t degrees, const char* name, int bits, int samples) {
        if (!input) {
            rst_report(RST_E_INVALID, std::string(name) + "::create");
            return nullptr;
        }
        RstHeader h(*input);
        if (h.encoding_form != RST_FORM_RAW || h.bits != bits || h.samples != samples) {
            rst_report(RST_E_HEADER, std::string(name) + "::create()");
            return nullptr;
        }
        RstInputGuard guard(input);
        return rst_create_end(new (std::nothrow) Node(input, degrees), guard);
    }
};

namespace {

// Checks everything again, since the depth classes can be called directly. Angle 0 is answered
// before the header is looked at, so it returns an input of any depth.
template <class Turn90, class Turn180, class Turn270>
RstRoot* make_depth(RstRoot* input, int32_t degrees, const char* where, int bits, int samples) {
    const int32_t angle = RstRotate90::normalise(degrees);
    if (!input || angle % 90 != 0) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (angle == 0) {
        return input;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_FORM_RAW || h.bits != bits || h.samples != samples) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstInputGuard guard(input);
    // After the test for multiples of 90 and the return for 0, the last case can only be 270.
    RstRoot* node = angle == 90    ? Turn90::create(input)
                    : angle == 180 ? Turn180::create(input)
                                   : Turn270::create(input);
    return node ? rst_create_end(node, guard) : nullptr;
}

} // namespace

RstRoot* RstRotate90_1::create(RstRoot* input, int32_t degrees) {
    return make_depth<RstRotate90_1_90, RstRotate90_1_180, RstRotate90_1_270>(
        input, degrees, "RstRotate90_1::create()", 1, 1);
}
RstRoot* RstRotate90_8::create(RstRoot* input, int32_t degrees) {
    return make_depth<RstRotate90_8_90, RstRotate90_8_180, RstRotate90_8_270>(
        input, degrees, "RstRotate90_8::create()", 8, 1);
}
RstRoot* RstRotate90_24::create(RstRoot* input, int32_t degrees) {
    return make_depth<RstRotate90_24_90, RstRotate90_24_180, RstRotate90_24_270>(
        input, degrees, "RstRotate90_24::create()", 8, 3);
}
RstRoot* RstRotate90_32::create(RstRoot* input, int32_t degrees) {
    return make_depth<RstRotate90_32_90, RstRotate90_32_180, RstRotate90_32_270>(
        input, degrees, "RstRotate90_32::create()", 8, 4);
}

// #Name turns the class name into the text for its error reports.
#define RST_ROTATE90_CREATE(Name, Degrees, Bits, Samples)                                          \
    RstRoot* Name::create(RstRoot* input) {                                                        \
        return RstRotate90Maker::make<Name>(input, Degrees, #Name, Bits, Samples);                 \
    }

RST_ROTATE90_CREATE(RstRotate90_1_90, 90, 1, 1)
RST_ROTATE90_CREATE(RstRotate90_1_180, 180, 1, 1)
RST_ROTATE90_CREATE(RstRotate90_1_270, 270, 1, 1)
RST_ROTATE90_CREATE(RstRotate90_8_90, 90, 8, 1)
RST_ROTATE90_CREATE(RstRotate90_8_180, 180, 8, 1)
RST_ROTATE90_CREATE(RstRotate90_8_270, 270, 8, 1)
RST_ROTATE90_CREATE(RstRotate90_24_90, 90, 8, 3)
RST_ROTATE90_CREATE(RstRotate90_24_180, 180, 8, 3)
RST_ROTATE90_CREATE(RstRotate90_24_270, 270, 8, 3)
RST_ROTATE90_CREATE(RstRotate90_32_90, 90, 8, 4)
RST_ROTATE90_CREATE(RstRotate90_32_180, 180, 8, 4)
RST_ROTATE90_CREATE(RstRotate90_32_270, 270, 8, 4)

#undef RST_ROTATE90_CREATE

// --- output lines -----------------------------------------------------------------

namespace {

// `count` pixels of P bytes, from `from` on in steps of `step` bytes.
template <int P> void gather(uint8_t* out, const uint8_t* from, ptrdiff_t step, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // A pixel is copied whole, so a negative step reverses the order of the pixels but not of
        // the samples inside them.
        std::memcpy(out, from, P);
        out += P;
        from += step;
    }
}

// Column `column` of a 1-bit page, `count` rows from `from` on in steps of
// `step` bytes, packed most significant bit first; the bits past the last
// row are 0.
void gather_bits(uint8_t* out, const uint8_t* from, ptrdiff_t step, int32_t count, int32_t column) {
    // Column 10, for example, is in byte 1 of a row, and shift 5 brings its bit down to the lowest
    // place.
    from += column >> 3;
    const int shift = 7 - (column & 7);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        unsigned acc = 0;
        for (int k = 0; k < 8; ++k) {
            acc = (acc << 1) | ((*from >> shift) & 1u);
            from += step;
        }
        *out++ = uint8_t(acc);
    }
    // The remaining rows are moved up to the top bits: with 10 rows, the second byte holds 2 of
    // them, shifted left by 6.
    if (i < count) {
        unsigned acc = 0;
        int n = 0;
        for (; i < count; ++i, ++n) {
            acc = (acc << 1) | ((*from >> shift) & 1u);
            from += step;
        }
        *out = uint8_t(acc << (8 - n));
    }
}

} // namespace

// The half turn may use row() because its page is kept as rows; quarter turns hold strips and must
// go through band_line. P has to equal the samples per pixel from which initiate worked out
// strip_pitch_.
#define RST_ROTATE90_READ_8(Name, P)                                                               \
    int Name::read(uint8_t* line) {                                                                \
        const int32_t y = take_line();                                                             \
        if (y < 0) {                                                                               \
            return 0;                                                                              \
        }                                                                                          \
        if (degrees_ == 180) {                                                                     \
            gather<P>(line, row(in_height_ - 1 - y) + ptrdiff_t(in_width_ - 1) * P, -P,            \
                      in_width_);                                                                  \
        } else {                                                                                   \
            std::memcpy(line, band_line<P>(y), size_t(out_line_bytes_));                           \
        }                                                                                          \
        return out_line_bytes_;                                                                    \
    }

RST_ROTATE90_READ_8(RstRotate90_8_90, 1)
RST_ROTATE90_READ_8(RstRotate90_8_180, 1)
RST_ROTATE90_READ_8(RstRotate90_8_270, 1)
RST_ROTATE90_READ_8(RstRotate90_24_90, 3)
RST_ROTATE90_READ_8(RstRotate90_24_180, 3)
RST_ROTATE90_READ_8(RstRotate90_24_270, 3)
RST_ROTATE90_READ_8(RstRotate90_32_90, 4)
RST_ROTATE90_READ_8(RstRotate90_32_180, 4)
RST_ROTATE90_READ_8(RstRotate90_32_270, 4)

#undef RST_ROTATE90_READ_8

int RstRotate90_1_90::read(uint8_t* line) {
    const int32_t y = take_line();
    if (y < 0) {
        return 0;
    }
    // Output line y is input column y, read from the bottom row up, hence the negative step.
    gather_bits(line, row(in_height_ - 1), -ptrdiff_t(in_line_bytes_), in_height_, y);
    return out_line_bytes_;
}

int RstRotate90_1_270::read(uint8_t* line) {
    const int32_t y = take_line();
    if (y < 0) {
        return 0;
    }
    gather_bits(line, row(0), ptrdiff_t(in_line_bytes_), in_height_, in_width_ - 1 - y);
    return out_line_bytes_;
}

bool RstRotate90_1_180::initiate() {
    // The base class reads the page first; the table is needed only once lines are built.
    if (!RstRotate90::initiate()) {
        return false;
    }
    reverse_.reset(new (std::nothrow) uint8_t[256]);
    if (!reverse_) {
        rst_report(RST_E_NOMEM, "RstRotate90_1_180::initiate()");
        return false;
    }
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = 0;
        for (int b = 0; b < 8; ++b) {
            // Bit b goes to bit 7 - b: 0x01 gives 0x80 and 0x06 gives 0x60.
            r |= ((i >> b) & 1u) << (7 - b);
        }
        reverse_[i] = uint8_t(r);
    }
    return true;
}

int RstRotate90_1_180::read(uint8_t* line) {
    const int32_t y = take_line();
    if (y < 0) {
        return 0;
    }
    const uint8_t* src = row(in_height_ - 1 - y);
    const uint8_t* rev = reverse_.get();
    const int32_t bytes = in_line_bytes_;
    // The number of pixels in the last byte of a row, 0 when it is full. Only full bytes can be
    // reversed without shifting.
    const int a = in_width_ % 8;
    if (a == 0) {
        for (int32_t j = 0; j < bytes; ++j) {
            line[j] = rev[src[bytes - 1 - j]];
        }
    } else {
        // Each output byte joins two neighbours. With width 10, a is 2: line[0] takes pixels 9 and
        // 8 from src[1], then 7 to 2 from src[0]. The unused low bits of the last input byte
        // become high bits in the table and are shifted out.
        for (int32_t j = 0; j + 1 < bytes; ++j) {
            const int32_t k = bytes - 1 - j;
            line[j] = uint8_t((rev[src[k]] << (8 - a)) | (rev[src[k - 1]] >> a));
        }
        // The first input byte has no neighbour to its left, so its last a pixels are followed by
        // zero bits; with width 10 these are pixels 1 and 0.
        line[bytes - 1] = uint8_t(rev[src[0]] << (8 - a));
    }
    return out_line_bytes_;
}
