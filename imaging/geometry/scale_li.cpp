/*
 * Resizes 8-bit rasters by blending the two nearest input samples along one direction. The width
 * pass works out a byte offset and a weight for each output pixel once, then applies them to every
 * line after adding a copied pixel at both ends. The height pass keeps two neighbouring lines and
 * moves them forward as the output position advances. Both place samples at pixel centres and
 * share one rounding formula with weights in 1/4096. The initiate calls build the tables and
 * buffers that reading depends on.
 */
#include "imaging/geometry/scale_li.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// (a x (4096 - f) + b x f + 2048) >> 12
inline uint8_t mix(unsigned a, unsigned b, unsigned f) {
    // Adding 2048 rounds to nearest. For a = 100, b = 200 and f = 1024 the sum is 307200 + 204800
    // + 2048 = 514048, and the shift gives 125. With f = 0 the result is exactly a, and it never
    // exceeds 255.
    return uint8_t((a * (4096 - f) + b * f + 2048) >> 12);
}

bool li_header_ok(const RstHeader& h) {
    return !h.has_colormap() && h.encoding_form == RST_FORM_RAW && h.bits == 8;
}

} // namespace

// --- width pass ------------------------------------------------------------------

RstScaleWidthLI::RstScaleWidthLI(RstRoot* input, int32_t width, uint32_t bytes_per_pixel)
    : RstScaleWidth(input, width), width_(width), bytes_per_pixel_(bytes_per_pixel) {}

// Fills one position per output pixel, counted in a line that has one extra pixel in front. Input
// pixel i is therefore at index i + 1, and a position's whole part names the left pixel of the
// pair to blend.
bool RstScaleWidthLI::make_table(uint32_t input_width, int32_t width, uint32_t bytes_per_pixel,
                                 std::vector<int64_t>& table) {
    const size_t count = size_t(std::llabs(int64_t(width)));
    try {
        table.resize(count);
    } catch (const std::bad_alloc&) {
    }
    // A zero width stops here, before the division by it.
    if (table.size() != count || width == 0) {
        rst_report(RST_E_NOMEM, "RstScaleWidthLI::make_table()");
        return false;
    }
    const int64_t span = int64_t(input_width) << 12;
    const int64_t step = span / width;
    // Half a step reaches the centre of the output pixel; the 2048 combines the shift by the extra
    // pixel with the half pixel to an input centre. For 4 pixels to 8 the step is 2048 and the
    // first entry 3072: offset 0, where both pixels are copies of pixel 0. The next, 5120, takes
    // 3/4 of pixel 0 and 1/4 of pixel 1.
    int64_t start = step / 2 + 2048;
    // A negative width makes the step negative, so the walk starts at the far end. For 4 pixels to
    // -8 the first entry is -1024 + 2048 + 16384 = 17408, the last entry of the unmirrored table.
    if (width < 0) {
        start += span;
    }
    for (size_t i = 0; i < count; ++i) {
        int64_t entry = start + int64_t(i) * step;
        if (bytes_per_pixel > 1) {
            // Only the whole part becomes a byte offset; the weight must stay as it is. With 3
            // bytes per pixel, 5120 becomes offset 3 with weight 1024.
            entry = ((entry >> 12) * bytes_per_pixel << 12) + (entry & 0xFFF);
        }
        table[i] = entry;
    }
    return true;
}

bool RstScaleWidthLI::initiate() {
    const char* where = "RstScaleWidthLI::RstScaleWidthLI()";
    // Per output pixel: its table entry, then its offset and weight.
    if (!sizes_fit(where, sizeof(int64_t) + 2 * sizeof(uint32_t))) {
        return false;
    }
    // Two pixels more than the input line, for the copies at either end.
    line_ = rst_scale_buffer(int64_t(input_line_bytes_) + 2 * bytes_per_pixel_);
    if (!line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    std::vector<int64_t> table;
    if (!make_table(input_width_, width_, bytes_per_pixel_, table)) {
        return false;
    }
    try {
        offset_.resize(table.size());
        weight_.resize(table.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstScaleWidthLI::make_table()");
        return false;
    }
    for (size_t i = 0; i < table.size(); ++i) {
        offset_[i] = uint32_t(table[i] >> 12);
        weight_[i] = uint32_t(table[i] & 0xFFF);
    }
    return true;
}

bool RstScaleWidthLI::fill_line() {
    // The input goes in one pixel after the start, leaving room for the left copy.
    uint8_t* pixels = line_.get() + bytes_per_pixel_;
    if (source()->read(pixels) != input_line_bytes_) {
        return false;
    }
    // The end pixels are repeated so that outputs beyond the outermost centres blend a pixel with
    // itself. Without the copies, the first and last offsets would read outside the image. The
    // position comes from the width, not the line length, which may include padding.
    const size_t last = size_t(input_width_ - 1) * bytes_per_pixel_;
    std::memcpy(line_.get(), pixels, bytes_per_pixel_);
    std::memcpy(pixels + last + bytes_per_pixel_, pixels + last, bytes_per_pixel_);
    return true;
}

template <unsigned Channels> int RstScaleWidthLI::interpolate(uint8_t* line) const {
    const uint8_t* in = line_.get();
    const size_t count = offset_.size();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = in + offset_[i];
        const unsigned f = weight_[i];
        for (unsigned c = 0; c < Channels; ++c) {
            line[c] = mix(s[c], s[Channels + c], f);
        }
        line += Channels;
    }
    return int(out_line_bytes_);
}

template <class Member>
RstRoot* RstScaleWidthLI::create_member(RstRoot* input, int32_t width, const char* where,
                                        int samples, bool refuse_colormap) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    // Compared with its sign, so a mirror at the same size is not taken for an unchanged width and
    // still gets a pass.
    if (width == h.width) {
        guard.disarm();
        return input;
    }
    if (h.bits != 8 || h.samples != samples || h.encoding_form != RST_FORM_RAW ||
        (refuse_colormap && h.has_colormap()) || h.width <= 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Member(input, width), guard);
}

RstRoot* RstScaleWidthLI::create(RstRoot* input, int32_t width) {
    const char* where = "RstScaleWidthLI::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (width == h.width) {
        guard.disarm();
        return input;
    }
    if (!li_header_ok(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = nullptr;
    switch (h.samples) {
    case 1:
        node = RstScaleWidthLI8::create(input, width);
        break;
    case 3:
        node = RstScaleWidthLI24::create(input, width);
        break;
    case 4:
        node = RstScaleWidthLI32::create(input, width);
        break;
    default:
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return node ? rst_create_end(node, guard) : nullptr;
}

RstRoot* RstScaleWidthLI8::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthLI8>(input, width, "RstScaleWidthLI8::create()", 1, true);
}
RstRoot* RstScaleWidthLI24::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthLI24>(input, width, "RstScaleWidthLI24::create()", 3, false);
}
RstRoot* RstScaleWidthLI32::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthLI32>(input, width, "RstScaleWidthLI32::create()", 4, false);
}

int RstScaleWidthLI8::read(uint8_t* line) {
    return fill_line() ? interpolate<1>(line) : 0;
}
int RstScaleWidthLI24::read(uint8_t* line) {
    return fill_line() ? interpolate<3>(line) : 0;
}
int RstScaleWidthLI32::read(uint8_t* line) {
    return fill_line() ? interpolate<4>(line) : 0;
}

// --- height pass -----------------------------------------------------------------

RstRoot* RstScaleHeightLI::create(RstRoot* input, uint32_t height) {
    const char* where = "RstScaleHeightLI::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, height != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (height == uint32_t(h.height)) {
        guard.disarm();
        return input;
    }
    if (!li_header_ok(h) || h.height <= 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstScaleHeightLI(input, height), guard);
}

bool RstScaleHeightLI::initiate() {
    upper_ = rst_scale_buffer(line_bytes_);
    lower_ = rst_scale_buffer(line_bytes_);
    // Both buffers must exist before the restart below, which reads straight into the lower one.
    if (!upper_ || !lower_ || line_bytes_ <= 0) {
        rst_report(RST_E_NOMEM, "RstScaleHeightLI::RstScaleHeightLI()");
        return false;
    }
    restart();
    return true;
}

void RstScaleHeightLI::restart() {
    upper_line_ = -1;
    lower_line_ = -1;
    started_ = read_line(lower_.get());
    if (started_) {
        lower_line_ = 0;
    }
    step_ = plain_step();
    phase_ = step_ / 2 + 2048;
}

// Makes `line` the lower line and, with `pair`, the line before it the upper one. A line index of
// -1 marks a buffer without a usable line, and it is set before each read so that a failed read
// leaves no stale match.
bool RstScaleHeightLI::load(uint64_t line, bool pair) {
    if (lower_line_ == int64_t(line) && (!pair || upper_line_ == int64_t(line) - 1)) {
        return true;
    }
    if (lower_line_ >= 0 && lower_line_ + 1 == int64_t(line)) {
        // Moving on by one line swaps the buffers, so the old lower line becomes the upper one
        // without a copy and only one line is read.
        std::swap(upper_, lower_);
        upper_line_ = lower_line_;
        lower_line_ = -1;
        if (!read_line(lower_.get())) {
            return false;
        }
        lower_line_ = int64_t(line);
        return true;
    }
    // Lines are only ever read forward.
    if (int64_t(line) - (pair ? 1 : 0) < int64_t(consumed_)) {
        return false;
    }
    upper_line_ = -1;
    lower_line_ = -1;
    if (pair) {
        if (!skip_to(line - 1) || !read_line(upper_.get())) {
            return false;
        }
        upper_line_ = int64_t(line) - 1;
    } else if (!skip_to(line)) {
        return false;
    }
    if (!read_line(lower_.get())) {
        return false;
    }
    lower_line_ = int64_t(line);
    return true;
}

int RstScaleHeightLI::read(uint8_t* line) {
    if (!next_output() || !started_) {
        return 0;
    }
    const uint64_t k = phase_ >> 12;
    const unsigned f = unsigned(phase_ & 0xFFF);
    const size_t bytes = size_t(line_bytes_);
    if (k == 0) {
        // Only the first output lines can sit before the first line's
        // centre, and line 0 is still in the lower buffer then.
        if (lower_line_ != 0) {
            return 0;
        }
        std::memcpy(line, lower_.get(), bytes);
    } else if (k >= input_height_) {
        if (!load(input_height_ - 1, false)) {
            return 0;
        }
        std::memcpy(line, lower_.get(), bytes);
    } else {
        if (!load(k, true)) {
            return 0;
        }
        const uint8_t* up = upper_.get();
        const uint8_t* low = lower_.get();
        for (size_t j = 0; j < bytes; ++j) {
            line[j] = mix(up[j], low[j], f);
        }
    }
    // Reached only after a line was delivered, so a failed load leaves the position where it was.
    phase_ += step_;
    return line_bytes_;
}
