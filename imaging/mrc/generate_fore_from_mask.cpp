/*
 * Paints a page in flat blocks, producing one line of colours per block row and handing that line
 * out for every page line of the row. create() checks the inputs and initiate() sizes the buffers,
 * which must happen before the first read(). read() has compute_block_row() load a row from all
 * three inputs and paint the result over the start of image_, then copies from there.
 * computed_row_ tells which row that line belongs to. consumed_ counts the lines taken from each
 * input, and position() relies on it, so a read of an input must be counted.
 */
#include "imaging/mrc/generate_fore_from_mask.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/filter.h"

namespace {

const char* const kCreate = "RstGenerateForeFromMask::create()";

bool image_ok(const RstHeader& h) {
    return rst_filter_input_ok(h, 3) && h.sample_format == RST_SAMPLE_UINT && h.color_type &&
           (h.color_type->is_lab() || h.color_type->is_ycbcr());
}

bool mask_ok(const RstHeader& h, const RstHeader& image) {
    return rst_filter_input_ok(h, 1) && h.sample_format == RST_SAMPLE_UINT &&
           h.width == image.width && h.height == image.height;
}

} // namespace

void RstGenerateForeFromMask::neutral(const RstColorType* type, uint8_t out[3]) {
    out[0] = 255;
    out[1] = 128;
    // The test is for this one type, so ICC Lab, though a Lab type as well, gets 128.
    out[2] = type == rst_color_type_itulab() ? 96 : 128;
}

RstGenerateForeFromMask::RstGenerateForeFromMask(const std::vector<RstRoot*>& inputs, uint32_t bw,
                                                 uint32_t bh)
    : RstCompose(inputs), bw_(bw), bh_(bh) {
    const RstHeader h(*inputs[0]);
    width_ = uint32_t(h.width > 0 ? h.width : 0);
    height_ = uint32_t(h.height > 0 ? h.height : 0);
    line_size_ = width_ * 3;
    type_ = h.color_type;
    // Whole blocks only: a width of 100 with blocks of 16 gives 6 across, and columns 96 to 99
    // enter no mean. create() has already turned away a zero block side.
    blocks_across_ = width_ / bw_;
    blocks_down_ = height_ / bh_;
}

RstGenerateForeFromMask* RstGenerateForeFromMask::create(const std::vector<RstRoot*>& inputs,
                                                         uint32_t block_width,
                                                         uint32_t block_height) {
    RstInputGuard guard(inputs);
    const bool listed = inputs.size() == 3 && block_width != 0 && block_height != 0;
    if (!rst_require_readers(inputs, kCreate, listed)) {
        return nullptr;
    }
    const RstHeader image(*inputs[0]);
    // read() and line_bytes() return the line size as int, so three bytes per pixel must fit one.
    // The product is taken in 64 bits so that the test itself cannot overflow.
    const bool sizes = int64_t(image.width) * 3 <= INT32_MAX;
    if (!sizes || !image_ok(image) || !mask_ok(RstHeader(*inputs[1]), image) ||
        !mask_ok(RstHeader(*inputs[2]), image)) {
        rst_report(RST_E_HEADER, kCreate);
        return nullptr;
    }
    return rst_create_end(
        new (std::nothrow) RstGenerateForeFromMask(inputs, block_width, block_height), guard);
}

bool RstGenerateForeFromMask::initiate() {
    try {
        image_.assign(size_t(bh_) * line_size_, 0);
        thinned_.assign(size_t(bh_) * width_, 0);
        mid_.assign(size_t(bh_) * width_, 0);
        // A page narrower than one block leaves the per-block vectors empty, and its rows then
        // come out in the neutral colour.
        colours_.assign(size_t(blocks_across_) * 3, 0);
        counted_.assign(blocks_across_, 0);
        near_.assign(blocks_across_, 0);
        states_.assign(blocks_across_, 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstGenerateForeFromMask::initiate()");
        return false;
    }
    return true;
}

bool RstGenerateForeFromMask::position(size_t i, uint32_t line) {
    RstRead* in = input_reader(i);
    // An input only runs forward, so an earlier line costs a reset and a skip from the top. The
    // count grows by what skip() returned, not by what was asked, so an input that ends early
    // shows as a mismatch and gives false.
    if (line < consumed_[i]) {
        in->reset();
        consumed_[i] = 0;
    }
    if (line > consumed_[i]) {
        consumed_[i] += in->skip(line - consumed_[i]);
    }
    return consumed_[i] == line;
}

bool RstGenerateForeFromMask::read_remainder() {
    if (!position(0, blocks_down_ * bh_)) {
        return false;
    }
    if (input_reader(0)->read(image_.data()) != int(line_size_)) {
        return false;
    }
    ++consumed_[0];
    return true;
}

bool RstGenerateForeFromMask::compute_block_row(uint32_t row) {
    const uint32_t first = row * bh_;
    for (size_t i = 0; i < 3; ++i) {
        if (!position(i, first)) {
            return false;
        }
    }
    RstRead* image = input_reader(0);
    RstRead* thinned = input_reader(1);
    RstRead* mid = input_reader(2);
    // Line by line in step, so that readers of one splitter stay together.
    for (uint32_t l = 0; l < bh_; ++l) {
        if (image->read(&image_[size_t(l) * line_size_]) != int(line_size_)) {
            return false;
        }
        // Counted only once a full line has come, and separately for each input, as a failure can
        // leave the three at different lines.
        ++consumed_[0];
        if (thinned->read(&thinned_[size_t(l) * width_]) != int(width_)) {
            return false;
        }
        ++consumed_[1];
        if (mid->read(&mid_[size_t(l) * width_]) != int(width_)) {
            return false;
        }
        ++consumed_[2];
    }
    std::fill(counted_.begin(), counted_.end(), 0);
    std::fill(near_.begin(), near_.end(), 0);
    std::fill(states_.begin(), states_.end(), 0);
    for (uint32_t b = 0; b < blocks_across_; ++b) {
        // Sums under the cores (255) and under every marked pixel, the
        // second for a block that holds only the edges of strokes.
        uint64_t sum[3] = {0, 0, 0}, edge_sum[3] = {0, 0, 0};
        uint64_t n = 0, edges = 0;
        bool near = false;
        for (uint32_t l = 0; l < bh_; ++l) {
            const uint8_t* m = &thinned_[size_t(l) * width_ + size_t(b) * bw_];
            const uint8_t* g = &mid_[size_t(l) * width_ + size_t(b) * bw_];
            const uint8_t* p = &image_[size_t(l) * line_size_ + size_t(b) * bw_ * 3];
            for (uint32_t x = 0; x < bw_; ++x) {
                if (m[x] != 0) {
                    // Any mask value other than 0 and 255 counts as an edge pixel.
                    const bool core = m[x] == 255;
                    uint64_t* to = core ? sum : edge_sum;
                    to[0] += p[3 * x];
                    to[1] += p[3 * x + 1];
                    to[2] += p[3 * x + 2];
                    n += core;
                    edges += !core;
                }
                near = near || g[x] == 255;
            }
        }
        // Edge pixels are a fallback and are not mixed in: one core pixel of 20 beside six edge
        // pixels of 90 gives 20, while the six alone give 90.
        if (n == 0 && edges > 0) {
            std::copy(edge_sum, edge_sum + 3, sum);
            n = edges;
        }
        if (n > 0) {
            for (int s = 0; s < 3; ++s) {
                // The mean rounded to nearest in fixed point: a sum of 5 over 2 pixels gives
                // 10240, plus 2048 is 12288, and divided by 4096 is 3.
                colours_[size_t(b) * 3 + s] = uint8_t((sum[s] * 4096 / n + 2048) / 4096);
            }
            counted_[b] = 1;
        }
        near_[b] = near;
    }
    for (uint32_t b = 0; b < blocks_across_; ++b) {
        // 2 is a block with its own colour, 1 one that holds a gap mark, 0 neither. A 0 takes the
        // state on its left, so a colour carries rightwards until a gap mark stops it.
        states_[b] = counted_[b] ? 2 : (near_[b] ? 1 : 0);
        if (b > 0 && states_[b] == 0) {
            states_[b] = states_[b - 1];
        }
    }
    // Paint the row's line: a painted block also covers the unpainted ones
    // before it, back to the last painted column.
    uint8_t* out = image_.data();
    uint32_t f = 0;
    int64_t coloured = -1;
    // Blocks left of a gap mark take the colour before them, the rest wait for the next coloured
    // block. States 2, 2, 1, 1, 2 with only the first and last block counted paint blocks 0 and 1
    // in the first colour and blocks 2 to 4 in the last. The means must be finished by now, as
    // this writes over the first image line.
    for (uint32_t b = 0; b < blocks_across_; ++b) {
        const uint8_t* c = nullptr;
        if (counted_[b]) {
            coloured = b;
            c = &colours_[size_t(b) * 3];
        } else if (states_[b] == 2 && coloured >= 0) {
            c = &colours_[size_t(coloured) * 3];
        }
        if (!c) {
            continue;
        }
        const uint32_t end = (b + 1) * bw_;
        for (uint32_t x = f; x < end; ++x) {
            std::memcpy(out + size_t(x) * 3, c, 3);
        }
        f = end;
    }
    if (f > 0) {
        // Blocks after the last painted one and the columns beyond the whole blocks repeat the
        // last painted pixel.
        for (uint32_t x = f; x < width_; ++x) {
            std::memcpy(out + size_t(x) * 3, out + size_t(f - 1) * 3, 3);
        }
    } else {
        uint8_t n[3];
        neutral(type_, n);
        for (uint32_t x = 0; x < width_; ++x) {
            std::memcpy(out + size_t(x) * 3, n, 3);
        }
    }
    return true;
}

int RstGenerateForeFromMask::read(uint8_t* line) {
    if (next_line_ >= height_) {
        return 0;
    }
    const uint32_t row = next_line_ / bh_;
    if (computed_row_ != int64_t(row)) {
        // Cleared first, because a failed computation leaves image_ partly overwritten; the next
        // read() then computes the row again and does not copy from it.
        computed_row_ = -1;
        if (!(row < blocks_down_ ? compute_block_row(row) : read_remainder())) {
            return 0;
        }
        computed_row_ = row;
    }
    std::memcpy(line, image_.data(), line_size_);
    ++next_line_;
    return int(line_size_);
}

uint32_t RstGenerateForeFromMask::skip(uint32_t n) {
    if (n == 0 || next_line_ >= height_) {
        return 0;
    }
    const uint32_t from = next_line_;
    const uint32_t to = uint64_t(from) + n < height_ ? from + n : height_ - 1;
    // Gives the same as to / bh_.
    const uint32_t row = uint32_t((uint64_t(to) * 4096 / bh_) >> 12);
    // If the target row is already in the buffer, the inputs stay where they are and only
    // next_line_ moves.
    if (computed_row_ != int64_t(row)) {
        computed_row_ = -1;
        for (size_t i = 0; i < 3; ++i) {
            if (!position(i, row * bh_)) {
                return 0;
            }
        }
        if (to % bh_ != 0) {
            if (!(row < blocks_down_ ? compute_block_row(row) : read_remainder())) {
                return 0;
            }
            computed_row_ = row;
        }
    }
    next_line_ = to;
    return to - from;
}

void RstGenerateForeFromMask::reset() {
    next_line_ = 0;
    // The inputs go back to their first line together with their counts; one without the other
    // would make position() land on wrong lines.
    computed_row_ = -1;
    for (size_t i = 0; i < 3; ++i) {
        input_reader(i)->reset();
        consumed_[i] = 0;
    }
}
