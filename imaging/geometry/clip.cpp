/*
 * Cuts a rectangle out of a raster by chaining two nodes, one that chooses rows and one that cuts
 * columns from the rows it delivers. RstClip::create picks the pair by line form, and a step that
 * would cut nothing hands back its input instead of adding a node. Row clipping counts lines and
 * passes them through unchanged. Column clipping of raw lines reads each input line into a buffer
 * made by initiate, then copies whole bytes or shifts bits, depending on whether the first column
 * starts a byte.
 */
#include "imaging/geometry/clip.h"

#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/clip_rle.h"

namespace {

// The part of [start, start + size) inside [0, limit); start < limit.
uint32_t clipped_size(uint32_t start, uint32_t size, uint32_t limit) {
    // Added in 64 bits so that a huge size cannot wrap: start 90 with limit 100 gives 10 for size
    // 20 and for size 0xFFFFFFFF alike.
    return uint64_t(start) + size > limit ? limit - start : size;
}

} // namespace

// --- dispatcher ----------------------------------------------------------------------

RstRoot* RstClip::create(RstRoot* input, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const char* where = "RstClip::create()";
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    RstRoot* rows = nullptr;
    RstRoot* node = nullptr;
    if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        rows = RstClipHeightRLE::create(input, y, height);
        node = rows ? RstClipWidthRLE::create(rows, x, width) : nullptr;
    } else if (h.encoding_form == RST_ENCODE_RLE_NBIT) {
        // The column clip is a template over the value type, so only depths with a matching
        // unsigned type can go on.
        if (h.sample_format != RST_SAMPLE_UINT || (h.bits != 8 && h.bits != 16 && h.bits != 32)) {
            rst_report(RST_E_HEADER, where);
            return nullptr;
        }
        rows = RstClipHeightRLEN::create(input, y, height);
        if (rows) {
            node = h.bits == 8    ? RstClipWidthRLEN<uint8_t>::create(rows, x, width)
                   : h.bits == 16 ? RstClipWidthRLEN<uint16_t>::create(rows, x, width)
                                  : RstClipWidthRLEN<uint32_t>::create(rows, x, width);
        }
    } else {
        rows = RstClipHeight::create(input, y, height);
        node = rows ? RstClipWidth::create(rows, x, width) : nullptr;
    }
    if (!node) {
        // With no columns node, a row clip made above has to be ended here. If no rows were cut,
        // `rows` is the input itself and is left alone.
        if (rows && rows != input && rows->users().empty()) {
            rows->end();
        }
        return nullptr;
    }
    guard.disarm();
    return node;
}

// --- rows ------------------------------------------------------------------------------

RstClipHeight::RstClipHeight(RstRoot* input, uint32_t y, uint32_t height)
    : RstProcess(input), y_(y),
      height_(clipped_size(y, height, uint32_t(RstHeader(*input).height))) {}

RstRoot* RstClipHeight::create(RstRoot* input, uint32_t y, uint32_t height) {
    const char* where = "RstClipHeight::create()";
    if (!rst_require_reader(input, where, height != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    // A negative height counts as no rows, so every y is then refused.
    uint32_t rows = uint32_t(h.height > 0 ? h.height : 0);
    if (y >= rows) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Nothing to cut, so no node is added: y 0 with height 500 on a raster of 300 rows returns the
    // input.
    if (y == 0 && height >= rows) {
        return input;
    }
    RstInputGuard guard(input);
    if (h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL &&
        h.encoding_form != RST_ENCODE_RLE_NBIT) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstClipHeight(input, y, height)),
                          guard);
}

void RstClipHeight::header(RstHeader& header) const {
    input()->header(header);
    header.height = int(height_);
}

void RstClipHeight::start() {
    // Done once per pass and only on demand, so creating the node moves nothing in the source.
    if (!started_) {
        source()->skip(y_);
        started_ = true;
    }
}

int RstClipHeight::read(uint8_t* line) {
    start();
    // Stops at the clipped height even if the source has more rows; those are never asked for.
    if (delivered_ >= height_) {
        return 0;
    }
    ++delivered_;
    return source()->read(line);
}

uint32_t RstClipHeight::skip(uint32_t n) {
    start();
    // Limits the skip to the rows left: with height 10 and 7 delivered, a skip of 5 asks the
    // source for 3. The count then moves by what the source really passed.
    uint32_t left = height_ - delivered_;
    uint32_t done = source()->skip(n < left ? n : left);
    delivered_ += done;
    return done;
}

void RstClipHeight::reset() {
    source()->reset();
    delivered_ = 0;
    // The source is back at its first row, so the rows above the clip must be passed over again.
    started_ = false;
}

// --- columns of raw lines --------------------------------------------------------------

RstClipWidth::RstClipWidth(RstRoot* input, uint32_t x, uint32_t width) : RstProcess(input) {
    RstHeader h(*input);
    uint32_t w = clipped_size(x, width, uint32_t(h.width));
    width_ = int32_t(w);
    // Columns are turned into bytes here. In a 1-bit line, x 13 and width 10 give first byte 1, 2
    // output bytes and mask 0xC0, which keeps the 2 pixels of the last byte.
    if (h.bits == 1) {
        first_byte_ = int32_t(x / 8);
        out_bytes_ = int32_t((uint64_t(w) + 7) / 8);
        if (w % 8 != 0) {
            mask_ = uint8_t(0xFF << (8 - w % 8));
        }
    } else {
        // Samples are interleaved, so a pixel spans bits times samples: with three 8-bit samples,
        // x 10 and width 5 give first byte 30 and 15 output bytes.
        uint64_t pixel_bits = uint64_t(h.bits) * uint64_t(h.samples);
        first_byte_ = int32_t(pixel_bits * x / 8);
        out_bytes_ = int32_t(pixel_bits * w / 8);
    }
    input_line_bytes_ = source()->line_bytes();
}

RstRoot* RstClipWidth::create(RstRoot* input, uint32_t x, uint32_t width) {
    const char* where = "RstClipWidth::create()";
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    uint32_t columns = uint32_t(h.width > 0 ? h.width : 0);
    // Tested before the line form, so a clip that keeps the full width passes any form through.
    if (x == 0 && width >= columns) {
        return input;
    }
    if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        return RstClipWidthRLE::create(input, x, width);
    }
    if (x >= columns) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstInputGuard guard(input);
    if (h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = nullptr;
    // A start inside a byte needs shifting; a start on a byte boundary, such as x 16, can be
    // copied.
    if (h.bits == 1 && h.samples == 1) {
        node = x % 8 != 0 ? RstClipWidthIS::create(input, x, width)
                          : RstClipWidthBS::create(input, x, width);
    } else if (h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32) {
        node = RstClipWidthBS::create(input, x, width);
    } else {
        rst_report(RST_E_OPTION, where);
        return nullptr;
    }
    if (node) {
        guard.disarm();
    }
    return node;
}

void RstClipWidth::header(RstHeader& header) const {
    input()->header(header);
    header.width = width_;
}

bool RstClipWidth::initiate() {
    // The clipped bytes must lie inside the input's line.
    if (input_line_bytes_ < 0 || int64_t(first_byte_) + out_bytes_ > input_line_bytes_) {
        rst_report(RST_E_HEADER, "RstClipWidth::initiate()");
        return false;
    }
    buffer_.reset(new (std::nothrow) uint8_t[size_t(input_line_bytes_) + 1]);
    if (!buffer_) {
        rst_report(RST_E_NOMEM, "RstClipWidth::initiate()");
        return false;
    }
    return true;
}

bool RstClipWidth::read_input() {
    // A short line counts as a failed read, because the clip offsets hold only for a full line.
    return source()->read(buffer_.get()) == input_line_bytes_;
}

namespace {

// The common checks of the two member creates; true when they passed.
bool width_member_checks(RstRoot* input, uint32_t x, uint32_t width, const char* where,
                         RstRoot*& pass_through) {
    // A false return has two meanings: with `pass_through` null a check failed, otherwise the full
    // width is kept and `pass_through` is the input. Callers return that pointer in both cases.
    pass_through = nullptr;
    if (!rst_require_reader(input, where, width != 0)) {
        return false;
    }
    RstHeader h(*input);
    uint32_t columns = uint32_t(h.width > 0 ? h.width : 0);
    if (x == 0 && width >= columns) {
        pass_through = input;
        return false;
    }
    if (x >= columns) {
        rst_report(RST_E_INVALID, where);
        return false;
    }
    return true;
}

} // namespace

RstRoot* RstClipWidthBS::create(RstRoot* input, uint32_t x, uint32_t width) {
    const char* where = "RstClipWidthBS::create()";
    RstRoot* same = nullptr;
    if (!width_member_checks(input, x, width, where, same)) {
        return same;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    bool bytes = h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    bool bits = h.bits == 1 && h.samples == 1 && x % 8 == 0;
    if (h.encoding_form != RST_FORM_RAW || !(bytes || bits)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstClipWidthBS(input, x, width)),
                          guard);
}

int RstClipWidthBS::read(uint8_t* line) {
    if (!read_input()) {
        return 0;
    }
    std::memcpy(line, buffer_.get() + first_byte_, size_t(out_bytes_));
    // Blanks the bits past the width in a 1-bit line; for deeper pixels the mask stays 0xFF and
    // changes nothing.
    if (out_bytes_ > 0) {
        line[out_bytes_ - 1] &= mask_;
    }
    return out_bytes_;
}

RstRoot* RstClipWidthIS::create(RstRoot* input, uint32_t x, uint32_t width) {
    const char* where = "RstClipWidthIS::create()";
    RstRoot* same = nullptr;
    if (!width_member_checks(input, x, width, where, same)) {
        return same;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    if (h.encoding_form != RST_FORM_RAW || h.bits != 1 || h.samples != 1 || x % 8 == 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstClipWidthIS(input, x, width)),
                          guard);
}

int RstClipWidthIS::read(uint8_t* line) {
    if (!read_input()) {
        return 0;
    }
    const uint8_t* src = buffer_.get() + first_byte_;
    // At least 0, since create refuses a zero width and a start past the raster.
    const int32_t last = out_bytes_ - 1;
    for (int32_t i = 0; i < last; ++i) {
        // Joins the tail of one source byte with the head of the next: for x 13, the low 3 bits of
        // src[i] move up by 5 and the high 5 bits of src[i + 1] fill the rest.
        line[i] = uint8_t(src[i] << left_ | src[i + 1] >> right_);
    }
    // The last byte is handled apart because its right neighbour may not exist. With a 3-byte
    // input line, first byte 1 and 2 output bytes, src[last] is already the end of the line, so
    // zeros are shifted in.
    if (first_byte_ + out_bytes_ < input_line_bytes_) {
        line[last] = uint8_t(src[last] << left_ | src[last + 1] >> right_);
    } else {
        line[last] = uint8_t(src[last] << left_);
    }
    // Drops pixels right of the clip that the shift brought along.
    line[last] &= mask_;
    return out_bytes_;
}
