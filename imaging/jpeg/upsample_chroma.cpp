/*
 * Expands the stored bytes of subsampled strips into lines of three bytes a pixel. The shared
 * create() checks the input and picks a node by sampling code, and initiate() fixes the width and
 * line size that decoding relies on. A read() decodes units through decode_units(), whose bytes
 * come from next_byte(), the one place that refills chunk_ from the input. 4:2:2 and 4:1:1 decode
 * straight into the caller's line, while 4:2:0 decodes two lines at once and hands them out in
 * turn.
 */
#include "imaging/jpeg/upsample_chroma.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstUpsampleChroma::RstUpsampleChroma(RstRoot* input) : RstProcess(input) {
    RstRead* in = input_reader();
    int n = in ? in->line_bytes() : 0;
    try {
        // At least one byte is asked for even when the input gives no line size, so an empty
        // chunk_ means that this allocation failed, which initiate() turns into its own failure.
        chunk_.resize(size_t(n > 0 ? n : 1));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstCodeBuffer::RstCodeBuffer()");
    }
}

bool RstUpsampleChroma::check(RstRoot* input, const char* where) {
    if (!input) {
        rst_report(RST_E_INVALID, where);
        return false;
    }
    RstHeader h(*input);
    if (h.bits != 8 || h.samples != 3 || h.encoding_form != RST_FORM_RAW || h.has_colormap() ||
        !rst_is_reader(input)) {
        rst_report(RST_E_HEADER, where);
        return false;
    }
    return true;
}

RstRoot* RstUpsampleChroma::create(RstRoot* input, uint32_t sampling) {
    static const char kWhere[] = "RstUpsampleChroma::create()";
    RstInputGuard guard(input);
    if (!check(input, kWhere)) {
        return nullptr;
    }
    switch (sampling) {
    case 0x11101110:
        guard.disarm();
        return input;
    case 0x12201110:
        // The create() called next puts its own guard on the input, so this one lets go first;
        // otherwise two guards would act on the same node.
        guard.disarm();
        return RstUpsampleChroma422::create(input);
    case 0x12201220:
        guard.disarm();
        return RstUpsampleChroma420::create(input);
    case 0x14401110:
        guard.disarm();
        return RstUpsampleChroma411::create(input);
    default:
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
}

bool RstUpsampleChroma::initiate() {
    if (chunk_.empty()) {
        return false;
    }
    RstHeader h(*input());
    width_ = h.width;
    height_ = h.height;
    const int64_t n = h.raw_line_bytes();
    // The size is worked out in 64 bits and must fit the int output_bytes_.
    if (n < 0 || n > INT32_MAX) {
        return false;
    }
    output_bytes_ = int(n);
    return true;
}

void RstUpsampleChroma::reset() {
    // A fill of 0 also clears the -1 end mark, without which next_byte() would go on returning 255
    // and not read the input again.
    chunk_fill_ = chunk_position_ = 0;
    row_index_ = 0;
    delivered_ = 0;
    warned_ = false;
    input_reader()->reset();
}

uint8_t RstUpsampleChroma::next_byte() {
    if (chunk_position_ < chunk_fill_) {
        return chunk_[size_t(chunk_position_++)];
    }
    // A fill of -1 marks the end of the data, so the input is not read again once it has returned
    // nothing.
    int n = chunk_fill_ == -1 ? 0 : input_reader()->read(chunk_.data());
    if (n > 0) {
        chunk_fill_ = n > int(chunk_.size()) ? int(chunk_.size()) : n;
        chunk_position_ = 1;
        return chunk_[0];
    }
    // The data ended early: the rest reads as 255.
    chunk_fill_ = -1;
    chunk_position_ = 0;
    if (!warned_) {
        warned_ = true;
        rst_report(RST_WARN_EARLY_EOF, "RstUpsampleChroma::read()");
    }
    return 255;
}

void RstUpsampleChroma::decode_units(uint8_t* const* rows, int lw, int lh) {
    // Rounds up, so a partial unit at the right edge is decoded too: width 5 with lw 2 gives 3
    // units, and the last one's second luma sample, at x = 5, is taken from the stream but not
    // stored.
    const int units = (width_ + lw - 1) / lw;
    uint8_t y[8];
    for (int u = 0; u < units; ++u) {
        for (int i = 0; i < lw * lh; ++i) {
            y[i] = next_byte();
        }
        const uint8_t cb = next_byte();
        const uint8_t cr = next_byte();
        for (int r = 0; r < lh; ++r) {
            for (int i = 0; i < lw; ++i) {
                const int x = u * lw + i;
                if (x < width_) {
                    uint8_t* p = rows[r] + 3 * x;
                    p[0] = y[r * lw + i];
                    p[1] = cb;
                    p[2] = cr;
                }
            }
        }
    }
}

// The consumer reads as many lines as the header's height; a line past the
// stored data comes out of the 255 fill.
bool RstUpsampleChroma::line_left() {
    ++delivered_;
    return true;
}

// ---- 4:2:2 and 4:1:1 ---------------------------------------------------------------

RstRoot* RstUpsampleChroma422::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!check(input, "RstUpsampleChroma422::create()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstUpsampleChroma422(input), guard);
}

int RstUpsampleChroma422::read(uint8_t* line) {
    if (!line_left()) {
        return 0;
    }
    uint8_t* rows[1] = {line};
    decode_units(rows, 2, 1);
    return output_bytes_;
}

RstRoot* RstUpsampleChroma411::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!check(input, "RstUpsampleChroma411::create()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstUpsampleChroma411(input), guard);
}

int RstUpsampleChroma411::read(uint8_t* line) {
    if (!line_left()) {
        return 0;
    }
    uint8_t* rows[1] = {line};
    decode_units(rows, 4, 1);
    return output_bytes_;
}

// ---- 4:2:0 ---------------------------------------------------------------------------

RstRoot* RstUpsampleChroma420::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!check(input, "RstUpsampleChroma420::create()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstUpsampleChroma420(input), guard);
}

bool RstUpsampleChroma420::initiate() {
    // The base has to run first, since it sets the output_bytes_ that sizes both rows.
    if (!RstUpsampleChroma::initiate()) {
        return false;
    }
    try {
        rows_[0].assign(size_t(output_bytes_), 0);
        rows_[1].assign(size_t(output_bytes_), 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstUpsampleChroma420::initiate()");
        return false;
    }
    return true;
}

int RstUpsampleChroma420::read(uint8_t* line) {
    if (!line_left()) {
        return 0;
    }
    // Index 0 means both buffered lines are used up, so the next pair is decoded; at index 1 the
    // second line is handed out without touching the input. With an odd height the last pair's
    // second line is decoded all the same.
    if (row_index_ == 0) {
        uint8_t* rows[2] = {rows_[0].data(), rows_[1].data()};
        decode_units(rows, 2, 2);
    }
    std::memcpy(line, rows_[row_index_].data(), size_t(output_bytes_));
    row_index_ ^= 1;
    return output_bytes_;
}
