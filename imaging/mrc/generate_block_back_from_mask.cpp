/*
 * Paints out the masked pixels of an image block by block, holding one block row back so that the
 * row below it can be consulted. A block row passes through read_block_row(), block_colours() and
 * a copy into `out_[1]`; at the next block boundary read() swaps it into `out_[0]`, and
 * finish_row() fills its blocks without paper before its lines go out. Counts and colours of three
 * block rows sit in arrays that change roles by index instead of being moved. start() prepares the
 * first block row for both initiate() and reset().
 */
#include "imaging/mrc/generate_block_back_from_mask.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/filter.h"

namespace {

const char* const kCreate = "RstGenerateBlockBackFromMask::create()";

// ITU Lab is matched by the type object itself, so another Lab type is refused.
bool image_ok(const RstHeader& h) {
    if (h.bits != 8 || h.encoding_form != RST_FORM_RAW || h.has_colormap() || !h.color_type) {
        return false;
    }
    const RstColorType* t = h.color_type;
    return (h.samples == 1 && (t->is_gray() || t->is_gray_reverse())) ||
           (h.samples == 3 && (t == rst_color_type_itulab() || t->is_ycbcr()));
}

} // namespace

// With a null type one sample is treated as plain gray and three as anything but Lab.
void RstGenerateBlockBackFromMask::neutral(const RstColorType* type, int samples, uint8_t* out) {
    if (samples == 1) {
        out[0] = type && type->is_gray_reverse() ? 0 : 255;
        return;
    }
    out[0] = 255;
    out[1] = 128;
    out[2] = type && type->is_lab() ? 96 : 128;
}

RstGenerateBlockBackFromMask::RstGenerateBlockBackFromMask(RstRoot* image, RstRoot* mask,
                                                           uint32_t bw, uint32_t bh)
    : RstCompose({image, mask}), bw_(bw), bh_(bh) {
    const RstHeader h(*image);
    width_ = uint32_t(h.width > 0 ? h.width : 0);
    height_ = uint32_t(h.height > 0 ? h.height : 0);
    samples_ = uint32_t(h.samples);
    type_ = h.color_type;
    per_block_ = bw_ * bh_;
    // Rounded up to whole blocks: a width of 100 in blocks of 16 gives 7 across and a padded width
    // of 112.
    across_ = (width_ + bw_ - 1) / bw_;
    padded_width_ = across_ * bw_;
    down_ = (height_ + bh_ - 1) / bh_;
    out_line_ = size_t(samples_) * width_;
    padded_line_ = size_t(samples_) * padded_width_;
}

RstGenerateBlockBackFromMask* RstGenerateBlockBackFromMask::create(RstRoot* image, RstRoot* mask,
                                                                   uint32_t block_width,
                                                                   uint32_t block_height) {
    RstInputGuard guard(image, mask);
    // Blocks past 64K pixels could not count their pixels in 32 bits.
    const bool sizes =
        block_width != 0 && block_height != 0 && block_width <= 256 && block_height <= 256;
    if (!rst_require_readers({image, mask}, kCreate, sizes)) {
        return nullptr;
    }
    const RstHeader i(*image), m(*mask);
    // The padded width stays below image width plus block width, so the last test keeps a padded
    // line of three samples within an int.
    const bool ok = image_ok(i) && rst_filter_input_ok(m, 1) && m.width == i.width &&
                    m.height == i.height && int64_t(i.width) + block_width <= INT32_MAX / 3;
    if (!ok) {
        rst_report(RST_E_HEADER, kCreate);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow)
                              RstGenerateBlockBackFromMask(image, mask, block_width, block_height),
                          guard);
}

bool RstGenerateBlockBackFromMask::initiate() {
    neutral(type_, int(samples_), neutral_);
    try {
        for (auto& out : out_) {
            out.resize(size_t(bh_) * padded_line_);
        }
        for (int k = 0; k < 3; ++k) {
            // One extra entry at each end stands for the blocks beside the image, and block b is
            // kept at b + 1. The end entries hold count 0 and the neutral colour, so finish_row()
            // needs no edge tests.
            counts_[k].resize(size_t(across_) + 2);
            colours_[k].resize((size_t(across_) + 2) * samples_);
        }
        image_rows_.resize(size_t(bh_) * padded_line_);
        mask_rows_.resize(size_t(bh_) * padded_width_);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstGenerateBlockBackFromMask::initiate()");
        return false;
    }
    return start();
}

namespace {

void fill_pixels(uint8_t* at, size_t pixels, const uint8_t* colour, uint32_t samples) {
    if (samples == 1) {
        std::memset(at, colour[0], pixels);
        return;
    }
    for (size_t p = 0; p < pixels; ++p) {
        std::memcpy(at + p * samples, colour, samples);
    }
}

} // namespace

// The first block row is entered as the one below and copied to `out_[1]`, because the first
// read() rotates and swaps before it delivers a line. The row that then lies above has only zero
// counts and so offers no neighbour.
bool RstGenerateBlockBackFromMask::start() {
    failed_ = false;
    lines_read_ = rows_read_ = delivered_ = 0;
    above_ = 0;
    current_ = 1;
    below_ = 2;
    std::memcpy(running_, neutral_, sizeof running_);
    fill_pixels(image_rows_.data(), image_rows_.size() / samples_, neutral_, samples_);
    for (auto& out : out_) {
        fill_pixels(out.data(), out.size() / samples_, neutral_, samples_);
    }
    for (int k = 0; k < 3; ++k) {
        std::fill(counts_[k].begin(), counts_[k].end(), 0u);
        fill_pixels(colours_[k].data(), colours_[k].size() / samples_, neutral_, samples_);
    }
    std::fill(mask_rows_.begin(), mask_rows_.end(), uint8_t(0));
    if (down_ == 0) {
        return true;
    }
    if (!read_block_row()) {
        failed_ = true;
        return false;
    }
    block_colours();
    std::memcpy(out_[1].data(), image_rows_.data(), image_rows_.size());
    return true;
}

bool RstGenerateBlockBackFromMask::read_block_row() {
    RstRead* image = input_reader(0);
    RstRead* mask = input_reader(1);
    for (uint32_t l = 0; l < bh_; ++l) {
        uint8_t* pixels = &image_rows_[size_t(l) * padded_line_];
        uint8_t* marks = &mask_rows_[size_t(l) * padded_width_];
        if (lines_read_ < height_) {
            // Columns past the width keep paper of the neutral colour.
            if (image->read(pixels) != int(out_line_) || mask->read(marks) != int(width_)) {
                return false;
            }
            ++lines_read_;
        } else {
            // The buffers still hold the block row before, so lines past the height have to be
            // overwritten.
            fill_pixels(pixels, padded_width_, neutral_, samples_);
            std::memset(marks, 0, padded_width_);
        }
    }
    ++rows_read_;
    return true;
}

// Counts the paper of each block, paints the mixed blocks within `image_rows_`, and records count
// and colour. `running_` changes only at a mixed block, so a block all of paper, or with none,
// records the colour carried to it, even from an earlier block row. The callers copy `image_rows_`
// to the output only afterwards, to pick up the paint.
void RstGenerateBlockBackFromMask::block_colours() {
    uint32_t* counts = counts_[below_].data();
    uint8_t* colours = colours_[below_].data();
    const uint32_t s = samples_;
    for (uint32_t b = 0; b < across_; ++b) {
        const size_t x0 = size_t(b) * bw_;
        uint32_t paper = 0;
        uint32_t sum[3] = {0, 0, 0};
        for (uint32_t l = 0; l < bh_; ++l) {
            const uint8_t* m = &mask_rows_[size_t(l) * padded_width_ + x0];
            const uint8_t* p = &image_rows_[size_t(l) * padded_line_ + x0 * s];
            for (uint32_t x = 0; x < bw_; ++x) {
                if (m[x] == 0) {
                    ++paper;
                    for (uint32_t k = 0; k < s; ++k) {
                        sum[k] += p[x * s + k];
                    }
                }
            }
        }
        if (paper > 0 && paper < per_block_) {
            double mean[3] = {0, 0, 0};
            for (uint32_t k = 0; k < s; ++k) {
                mean[k] = double(sum[k]) / double(paper);
            }
            // The paper pixel nearest the mean paints the mask out.
            double best = 195075.0;
            // `best` starts at 3 * 255 * 255, the largest squared distance three samples can have,
            // and the strict comparison keeps the first of equal pixels. Gray paper of 200, 210
            // and 250 has mean 220 and squared distances 400, 100 and 900, so 210 is taken.
            for (uint32_t l = 0; l < bh_; ++l) {
                const uint8_t* m = &mask_rows_[size_t(l) * padded_width_ + x0];
                const uint8_t* p = &image_rows_[size_t(l) * padded_line_ + x0 * s];
                for (uint32_t x = 0; x < bw_; ++x) {
                    if (m[x] != 0) {
                        continue;
                    }
                    double d = 0;
                    for (uint32_t k = 0; k < s; ++k) {
                        const double diff = double(p[x * s + k]) - mean[k];
                        d += diff * diff;
                    }
                    if (d < best) {
                        best = d;
                        std::memcpy(running_, p + x * s, s);
                    }
                }
            }
            for (uint32_t l = 0; l < bh_; ++l) {
                const uint8_t* m = &mask_rows_[size_t(l) * padded_width_ + x0];
                uint8_t* p = &image_rows_[size_t(l) * padded_line_ + x0 * s];
                for (uint32_t x = 0; x < bw_; ++x) {
                    // In a mixed block a mask value between 0 and 255 is neither paper nor
                    // painted: the pixel keeps its own colour.
                    if (m[x] == 255) {
                        std::memcpy(p + x * s, running_, s);
                    }
                }
            }
        }
        std::memcpy(colours + (size_t(b) + 1) * s, running_, s);
        counts[b + 1] = paper;
    }
}

// Here `b` counts from 0, without the border entry of the count and colour arrays.
void RstGenerateBlockBackFromMask::fill_block(uint8_t* rows, uint32_t b, const uint8_t* colour) {
    for (uint32_t l = 0; l < bh_; ++l) {
        fill_pixels(rows + size_t(l) * padded_line_ + size_t(b) * bw_ * samples_, bw_, colour,
                    samples_);
    }
}

// Works on `out_[0]`, the row about to be delivered, with the counts of the rows on both sides. It
// leaves counts and colours as they are, so a block filled here never passes for a mixed
// neighbour, and the order of filling does not change the row's result.
void RstGenerateBlockBackFromMask::finish_row() {
    const uint32_t* up = counts_[above_].data();
    const uint32_t* here = counts_[current_].data();
    const uint32_t* down = counts_[below_].data();
    const uint32_t s = samples_;
    auto mixed = [this](uint32_t count) { return count > 0 && count < per_block_; };
    for (uint32_t b = 1; b <= across_; ++b) {
        if (here[b] != 0) {
            continue;
        }
        // Left, right, above, below, then the corners above and below.
        const struct {
            int row;
            uint32_t at;
        } around[] = {{current_, b - 1}, {current_, b + 1}, {above_, b},     {below_, b},
                      {above_, b - 1},   {above_, b + 1},   {below_, b - 1}, {below_, b + 1}};
        // The entry to the left is the fallback when no neighbour is mixed; for the first block
        // that is the border entry, which is neutral.
        const uint8_t* colour = &colours_[current_][size_t(b - 1) * s];
        for (const auto& n : around) {
            const uint32_t* counts = n.row == current_ ? here : n.row == above_ ? up : down;
            if (mixed(counts[n.at])) {
                colour = &colours_[n.row][size_t(n.at) * s];
                break;
            }
        }
        // `running_` also takes this colour into the next block_colours() call, where it holds
        // until a mixed block is met.
        std::memcpy(running_, colour, s);
        fill_block(out_[0].data(), b - 1, running_);
    }
}

int RstGenerateBlockBackFromMask::read(uint8_t* line) {
    // After a short input line the output stays ended until reset(), as a block row read in part
    // cannot be resumed.
    if (failed_ || delivered_ >= height_) {
        return 0;
    }
    const uint32_t in_row = delivered_ % bh_;
    if (in_row == 0) {
        std::swap(out_[0], out_[1]);
        // The roles above, current, below go from (0, 1, 2) to (1, 2, 0), then (2, 0, 1): the
        // oldest row's arrays are reused for the new row below.
        const int old_above = above_;
        above_ = current_;
        current_ = below_;
        below_ = old_above;
        if (rows_read_ < down_) {
            if (!read_block_row()) {
                failed_ = true;
                return 0;
            }
            block_colours();
            std::memcpy(out_[1].data(), image_rows_.data(), image_rows_.size());
        } else {
            // The reused entries still describe the row two above; left in place, its mixed blocks
            // would pass for neighbours below the last row.
            std::fill(counts_[below_].begin(), counts_[below_].end(), 0u);
            fill_pixels(colours_[below_].data(), colours_[below_].size() / samples_, neutral_,
                        samples_);
        }
        finish_row();
    }
    std::memcpy(line, &out_[0][size_t(in_row) * padded_line_], out_line_);
    ++delivered_;
    return int(out_line_);
}

void RstGenerateBlockBackFromMask::reset() {
    // The inputs are rewound first because start() reads the first block row from them at once. If
    // that read fails, `failed_` stays set and read() returns 0.
    input_reader(0)->reset();
    input_reader(1)->reset();
    start();
}
