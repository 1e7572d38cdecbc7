/*
 * Scales raw lines to a new width by copying, for each output pixel, one input pixel chosen from a
 * table. The create() functions check the header and pick the class for the pixel layout,
 * initiate() builds the table once, and each read() fetches one input line into line_ and gathers
 * the output through index_. A negative width is handled by the table alone, which then runs from
 * right to left, so the read() loops need no mirrored form.
 */
#include "imaging/geometry/scale_width_nn.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstScaleWidthNN::RstScaleWidthNN(RstRoot* input, int32_t width, uint32_t bytes_per_pixel)
    : RstScaleWidth(input, width), width_(width), bytes_per_pixel_(bytes_per_pixel) {}

// Positions are in 1/4096 of an input pixel and start half a step in, at the centre of the first
// cell. From 10 to 4 pixels the step is 10240 and the start 5120, giving 1, 3, 6, 8. For width -4
// the step is -10240 and the start -5120 + 40960 = 35840, giving 8, 6, 3, 1. The width must not be
// 0, as it divides the span; the create() functions pass that condition to rst_require_reader.
std::vector<uint32_t> RstScaleWidthNN::index_table(uint32_t input_width, int32_t width) {
    const int64_t span = int64_t(input_width) << 12;
    const int64_t step = span / width;
    int64_t position = step / 2;
    if (width < 0) {
        position += span;
    }
    std::vector<uint32_t> table(static_cast<size_t>(std::llabs(int64_t(width))));
    for (uint32_t& entry : table) {
        entry = uint32_t(position >> 12);
        position += step;
    }
    return table;
}

bool RstScaleWidthNN::initiate() {
    const char* where = "RstScaleWidthNN::RstScaleWidthNN()";
    if (!sizes_fit(where, sizeof(uint32_t))) {
        return false;
    }
    line_ = rst_scale_buffer(input_line_bytes_);
    try {
        index_ = index_table(input_width_, width_);
    } catch (const std::bad_alloc&) {
        // Dropping the line buffer lets the one test below report either failed allocation.
        line_.reset();
    }
    if (!line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    // Turns pixel numbers into byte offsets, so pixel 6 of a 24-bit line becomes 18. The 1-bit
    // class passes 0 and must be left out: it needs the pixel numbers to find its bits, and
    // multiplying would make them all 0.
    if (bytes_per_pixel_ > 1) {
        for (uint32_t& entry : index_) {
            entry *= bytes_per_pixel_;
        }
    }
    return true;
}

// A read of any length other than the full line counts as the end, and each read() then returns 0
// without writing to its output.
bool RstScaleWidthNN::fill_line() {
    return source()->read(line_.get()) == input_line_bytes_;
}

template <class Member>
RstRoot* RstScaleWidthNN::create_member(RstRoot* input, int32_t width, const char* where, int bits,
                                        int samples) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    // The input itself is the result here, so the guard is disarmed before it is handed back.
    if (width == h.width) {
        guard.disarm();
        return input;
    }
    // Checked here as well as in RstScaleWidthNN::create(), because each class's own create() can
    // be called directly.
    if (h.bits != bits || h.samples != samples || h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Member(input, width), guard);
}

RstRoot* RstScaleWidthNN::create(RstRoot* input, int32_t width) {
    const char* where = "RstScaleWidthNN::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (width == h.width) {
        guard.disarm();
        return input;
    }
    RstRoot* node = nullptr;
    // Only raw lines have pixels at fixed places, which the table depends on; other encodings fall
    // through to the header error.
    if (h.encoding_form == RST_FORM_RAW && h.bits == 1 && h.samples == 1) {
        node = RstScaleWidthNN1::create(input, width);
    } else if (h.encoding_form == RST_FORM_RAW && h.bits == 8 && h.samples == 1) {
        node = RstScaleWidthNN8::create(input, width);
    } else if (h.encoding_form == RST_FORM_RAW && h.bits == 8 && h.samples == 3) {
        node = RstScaleWidthNN24::create(input, width);
    } else if (h.encoding_form == RST_FORM_RAW && h.bits == 8 && h.samples == 4) {
        node = RstScaleWidthNN32::create(input, width);
    } else {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return node ? rst_create_end(node, guard) : nullptr;
}

RstRoot* RstScaleWidthNN1::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthNN1>(input, width, "RstScaleWidthNN1::create()", 1, 1);
}
RstRoot* RstScaleWidthNN8::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthNN8>(input, width, "RstScaleWidthNN8::create()", 8, 1);
}
RstRoot* RstScaleWidthNN24::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthNN24>(input, width, "RstScaleWidthNN24::create()", 8, 3);
}
RstRoot* RstScaleWidthNN32::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthNN32>(input, width, "RstScaleWidthNN32::create()", 8, 4);
}

int RstScaleWidthNN1::read(uint8_t* line) {
    if (!fill_line()) {
        return 0;
    }
    const uint8_t* in = line_.get();
    const uint32_t* index = index_.data();
    const size_t count = index_.size();
    const size_t whole = count / 8;
    for (size_t b = 0; b < whole; ++b) {
        unsigned byte = 0;
        for (unsigned k = 0; k < 8; ++k) {
            const uint32_t x = index[b * 8 + k];
            // The leftmost pixel is the highest bit: x = 13 is read from byte 1, shifted right by
            // 2. Eight shifts fill the byte, the first pixel ending on top.
            byte = (byte << 1) | ((in[x >> 3] >> (7 - (x & 7))) & 1u);
        }
        line[b] = uint8_t(byte);
    }
    // The remaining pixels are set from the top bit down, so the unused low bits of the last byte
    // are 0; a width of 10 fills two bits of its second byte.
    if (const size_t rest = count % 8) {
        unsigned byte = 0;
        for (size_t k = 0; k < rest; ++k) {
            const uint32_t x = index[whole * 8 + k];
            byte |= ((in[x >> 3] >> (7 - (x & 7))) & 1u) << (7 - k);
        }
        line[whole] = uint8_t(byte);
    }
    return int(out_line_bytes_);
}

int RstScaleWidthNN8::read(uint8_t* line) {
    if (!fill_line()) {
        return 0;
    }
    const uint8_t* in = line_.get();
    const uint32_t* index = index_.data();
    const size_t count = index_.size();
    for (size_t i = 0; i < count; ++i) {
        line[i] = in[index[i]];
    }
    return int(out_line_bytes_);
}

int RstScaleWidthNN24::read(uint8_t* line) {
    if (!fill_line()) {
        return 0;
    }
    const uint8_t* in = line_.get();
    // Offsets already count bytes. The output advances left to right even when mirrored, since the
    // offsets themselves descend.
    for (uint32_t offset : index_) {
        line[0] = in[offset];
        line[1] = in[offset + 1];
        line[2] = in[offset + 2];
        line += 3;
    }
    return int(out_line_bytes_);
}

int RstScaleWidthNN32::read(uint8_t* line) {
    if (!fill_line()) {
        return 0;
    }
    const uint8_t* in = line_.get();
    for (uint32_t offset : index_) {
        // memcpy moves the four samples together without requiring either address to be aligned.
        std::memcpy(line, in + offset, 4);
        line += 4;
    }
    return int(out_line_bytes_);
}
