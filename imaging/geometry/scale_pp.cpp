/*
 * Resamples 8-bit raw rasters by area, separately for width and height, with positions counted in
 * 1/4096 of an input pixel or line. A dispatcher compares old and new size and hands the input to
 * an enlarging, a reducing or an integer-factor class; the first two then pick a width member by
 * samples per pixel. initiate() must succeed before the first read(), since it allocates the line
 * buffer and, for width passes, the tables. Width passes apply those tables to one full input line
 * per output line. Height passes hold one input line and a running phase, so they move strictly
 * forward through the input.
 */
#include "imaging/geometry/scale_pp.h"

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/scale_iar.h"
#include "imaging/geometry/scale_pp_kernels.h"

namespace {

// Checks the input of the height passes, which work on each byte column alone and so need no
// particular sample count. A colormap is refused because the mean of two palette indices names an
// unrelated colour.
bool pp_header_ok(const RstHeader& h) {
    return !h.has_colormap() && h.encoding_form == RST_FORM_RAW && h.bits == 8;
}

// Widens before taking the absolute value, because the magnitude of -2147483648 does not fit in 32
// bits.
int64_t magnitude(int32_t width) {
    return std::llabs(int64_t(width));
}

} // namespace

// --- width passes: common --------------------------------------------------------

RstScaleWidthPP::RstScaleWidthPP(RstRoot* input, int32_t width)
    : RstScaleWidth(input, width), step_((int64_t(input_width_) << 12) / width) {}

bool RstScaleWidthPP::allocate_line() {
    const char* where = "RstScaleWidthPP::RstScaleWidthPP()";
    if (!sizes_fit(where)) {
        return false;
    }
    // Four spare bytes: an enlarging cell may name the pixel after the last
    // one with a weight of 0.
    line_ = rst_scale_buffer(int64_t(input_line_bytes_) + 4);
    if (!line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    // Four bytes hold one pixel of the widest member, and zeroing them keeps a read of that extra
    // pixel defined.
    std::memset(line_.get() + input_line_bytes_, 0, 4);
    return true;
}

// Anything but exactly one full line counts as failure, since the tables address pixels across the
// whole line.
bool RstScaleWidthPP::fill_line() {
    return source()->read(line_.get()) == input_line_bytes_;
}

RstRoot* RstScaleWidthPP::create(RstRoot* input, int32_t width) {
    const char* where = "RstScaleWidthPP::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    const int64_t input_width = RstHeader(*input).width;
    RstRoot* node = nullptr;
    if (input_width < magnitude(width)) {
        node = RstScaleWidthPPE::create(input, width);
    } else if (width < 0 || input_width % width != 0) {
        // Mirrored widths come here even for a whole factor, because the integer-factor class
        // receives an unsigned factor and would lose the sign. From 1000 pixels, 250 takes the
        // branch below with factor 4, while 300 and -250 come here. So does -1000, a pure mirror
        // whose cells are one pixel each.
        node = RstScaleWidthPPR::create(input, width);
    } else {
        node = RstScaleWidthIAR::create(input, uint32_t(input_width / width));
    }
    return node ? rst_create_end(node, guard) : nullptr;
}

// Shared checks of the PPE and PPR creators and members.
template <class Make>
static RstRoot* pp_width_create(RstRoot* input, int32_t width, const char* where, bool enlarge,
                                int samples, bool refuse_colormap, Make make) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    // Runs ahead of the format checks, so a raster this class could not scale still passes through
    // at its own width. The guard is disarmed because the caller gets the input itself back.
    if (width == h.width) {
        guard.disarm();
        return input;
    }
    // Refuses the wrong direction, on which the arithmetic depends: enlarge() mixes no more than
    // two pixels, and make_table() needs cells of at least one pixel. Equal magnitudes pass both
    // ways, which lets a same-size mirror through.
    if (enlarge ? magnitude(width) < h.width : h.width < magnitude(width)) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // A samples value of 0 accepts every count here and leaves the choice to the switch in the
    // caller's lambda; the members pass their own count.
    if (h.bits != 8 || h.encoding_form != RST_FORM_RAW || (samples > 0 && h.samples != samples) ||
        (refuse_colormap && h.has_colormap()) || h.width <= 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = make(input, width, h);
    return node ? rst_create_end(node, guard) : nullptr;
}

// --- enlargement -----------------------------------------------------------------

RstScaleWidthPPE::RstScaleWidthPPE(RstRoot* input, int32_t width, uint32_t bytes_per_pixel)
    : RstScaleWidthPP(input, width), bytes_per_pixel_(bytes_per_pixel) {}

// The members have private constructors and befriend this class, so they are built here. With
// nothrow, a failed allocation becomes a null node, which pp_width_create() passes on as nullptr.
template <class Member>
RstRoot* RstScaleWidthPPE::create_member(RstRoot* input, int32_t width, const char* where,
                                         int samples, bool refuse_colormap) {
    return pp_width_create(input, width, where, true, samples, refuse_colormap,
                           [](RstRoot* in, int32_t w, const RstHeader&) -> RstRoot* {
                               return new (std::nothrow) Member(in, w);
                           });
}

RstRoot* RstScaleWidthPPE::create(RstRoot* input, int32_t width) {
    const char* where = "RstScaleWidthPPE::create()";
    return pp_width_create(input, width, where, true, 0, true,
                           [where](RstRoot* in, int32_t w, const RstHeader& h) -> RstRoot* {
                               // Each member creator repeats the shared checks with its own sample
                               // count, since it can also be called directly. Counts without a
                               // member, such as 2, are refused.
                               switch (h.samples) {
                               case 1:
                                   return RstScaleWidthPPE8::create(in, w);
                               case 3:
                                   return RstScaleWidthPPE24::create(in, w);
                               case 4:
                                   return RstScaleWidthPPE32::create(in, w);
                               default:
                                   rst_report(RST_E_HEADER, where);
                                   return nullptr;
                               }
                           });
}

// Unlike its 24-bit and 32-bit siblings, this creator refuses a colormap itself, as its single
// sample could then be a palette index, which cannot be averaged.
RstRoot* RstScaleWidthPPE8::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthPPE8>(input, width, "RstScaleWidthPPE8::create()", 1, true);
}
RstRoot* RstScaleWidthPPE24::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthPPE24>(input, width, "RstScaleWidthPPE24::create()", 3,
                                             false);
}
RstRoot* RstScaleWidthPPE32::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthPPE32>(input, width, "RstScaleWidthPPE32::create()", 4,
                                             false);
}

// Works out the pixel pair and weight of each output pixel once, so that enlarge() needs no
// division per line. The step is truncated toward zero, so the cells together never reach past the
// input.
bool RstScaleWidthPPE::initiate() {
    if (!allocate_line()) {
        return false;
    }
    const size_t count = new_width_;
    try {
        offset_.resize(count);
        weight_.resize(count);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstScaleWidthPPE::RstScaleWidthPPE()");
        return false;
    }
    const int64_t span = int64_t(input_width_) << 12;
    const int64_t cell = std::llabs(step_);
    // A mirrored pass starts with the rightmost cell and walks left as the negative step is added.
    int64_t d = step_ < 0 ? span + step_ : 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t first = d >> 12;
        offset_[i] = uint32_t(first * bytes_per_pixel_);
        // The cell lies within one pixel, or else crosses a single boundary and is split there.
        // For 2 pixels to 3 the step is 2730: cell 0 ends at 2730 and gets 4096. Cell 1 runs from
        // 2730 to 5460 with 1366 units before the boundary at 4096, so its weight is 1366 x 4096 /
        // 2730 = 2049, leaving 2047 for pixel 1. A cell ending exactly on a boundary also comes
        // out at 4096.
        if (((d + cell) >> 12) == first) {
            weight_[i] = 4096;
        } else {
            const int64_t to_boundary = ((first + 1) << 12) - d;
            weight_[i] = uint32_t(double(to_boundary) * 4096.0 / double(cell));
        }
        d += step_;
    }
    return true;
}

template <unsigned Channels> int RstScaleWidthPPE::enlarge(uint8_t* line) {
    if (!fill_line()) {
        return 0;
    }
    const uint8_t* in = line_.get();
    const size_t count = offset_.size();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = in + offset_[i];
        const unsigned w = weight_[i];
        // A full weight copies the pixel and leaves its right neighbour unread, which for the last
        // pixel would lie beyond the line.
        if (w == 4096) {
            for (unsigned c = 0; c < Channels; ++c) {
                line[c] = s[c];
            }
        } else {
            for (unsigned c = 0; c < Channels; ++c) {
                // The two weights add up to 4096, so adding 2048 before the shift rounds to
                // nearest and the result cannot exceed 255. Samples 10 and 20 with weight 2049
                // give 63478 >> 12 = 15.
                line[c] = uint8_t((s[c] * w + s[Channels + c] * (4096 - w) + 2048) >> 12);
            }
        }
        line += Channels;
    }
    return int(out_line_bytes_);
}

// --- reduction -------------------------------------------------------------------

RstScaleWidthPPR::RstScaleWidthPPR(RstRoot* input, int32_t width, uint32_t bytes_per_pixel)
    : RstScaleWidthPP(input, width), bytes_per_pixel_(bytes_per_pixel), width_(width) {
    const int64_t span = int64_t(input_width_) << 12;
    // Bounds of the first output cell. Mirrored, that is the rightmost one, ending at the right
    // edge of the input.
    left_ = step_ < 0 ? span + step_ : 0;
    right_ = step_ < 0 ? span : step_;
}

template <class Member>
RstRoot* RstScaleWidthPPR::create_member(RstRoot* input, int32_t width, const char* where,
                                         int samples, bool refuse_colormap) {
    return pp_width_create(input, width, where, false, samples, refuse_colormap,
                           [](RstRoot* in, int32_t w, const RstHeader&) -> RstRoot* {
                               return new (std::nothrow) Member(in, w);
                           });
}

RstRoot* RstScaleWidthPPR::create(RstRoot* input, int32_t width) {
    const char* where = "RstScaleWidthPPR::create()";
    return pp_width_create(input, width, where, false, 0, true,
                           [where](RstRoot* in, int32_t w, const RstHeader& h) -> RstRoot* {
                               switch (h.samples) {
                               case 1:
                                   return RstScaleWidthPPR8::create(in, w);
                               case 3:
                                   return RstScaleWidthPPR24::create(in, w);
                               case 4:
                                   return RstScaleWidthPPR32::create(in, w);
                               default:
                                   rst_report(RST_E_HEADER, where);
                                   return nullptr;
                               }
                           });
}

RstRoot* RstScaleWidthPPR8::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthPPR8>(input, width, "RstScaleWidthPPR8::create()", 1, true);
}
RstRoot* RstScaleWidthPPR24::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthPPR24>(input, width, "RstScaleWidthPPR24::create()", 3,
                                             false);
}
RstRoot* RstScaleWidthPPR32::create(RstRoot* input, int32_t width) {
    return create_member<RstScaleWidthPPR32>(input, width, "RstScaleWidthPPR32::create()", 4,
                                             false);
}

// Describes the partly covered pixels at both ends of each cell. First share, whole pixels x 4096
// and last share add up to the step's magnitude, provided that is at least 4096; callers must
// therefore not ask for an enlargement.
bool RstScaleWidthPPR::make_table(uint32_t input_width, int32_t width,
                                  std::vector<uint32_t>& table) {
    const size_t count = size_t(magnitude(width));
    try {
        table.resize(2 * count);
    } catch (const std::bad_alloc&) {
    }
    // A failed resize leaves the old size in place and is caught here. Width 0 needs its own test,
    // because an empty table would match the size and the division below would follow.
    if (table.size() != 2 * count || width == 0) {
        rst_report(RST_E_NOMEM, "RstScaleWidthPPR::make_table()");
        return false;
    }
    const int64_t span = int64_t(input_width) << 12;
    const int64_t step = span / width;
    int64_t left = step < 0 ? span + step : 0;
    int64_t right = step < 0 ? span : step;
    for (size_t i = 0; i < count; ++i) {
        // For 5 pixels to 3 the step is 6826. Cell 1 runs from 6826 to 13652: its first share is
        // 8192 - 6826 = 1366, its last 13652 - 12288 = 1364, and pixel 2 between them adds 4096,
        // which makes 6826 again. A left edge on a boundary gives 4096, not 0.
        table[2 * i] = uint32_t((((left >> 12) + 1) << 12) - left);
        table[2 * i + 1] = uint32_t(right & 0xFFF);
        left += step;
        right += step;
    }
    return true;
}

// The table is built from the same input width and signed width as left_ and step_, so entry i
// belongs to the cell that reduce_cells() reaches at step i.
bool RstScaleWidthPPR::initiate() {
    return allocate_line() && make_table(input_width_, width_, coverage_);
}

template <unsigned Channels> int RstScaleWidthPPR::reduce(uint8_t* line) {
    if (!fill_line()) {
        return 0;
    }
    // The divisor is the cell's length, which is also the sum of its weights; the sign of a
    // mirrored step only sets the walking direction.
    const RstCellMean mean(uint64_t(std::llabs(step_)));
    // No cell sums more than 255 x its span: where the mean has its 32-bit
    // form, the sums fit 32 bits too.
    return mean.has_lanes() ? reduce_cells<Channels, uint32_t>(mean, line)
                            : reduce_cells<Channels, uint64_t>(mean, line);
}

template <unsigned Channels, class Sum>
int RstScaleWidthPPR::reduce_cells(const RstCellMean& mean, uint8_t* line) {
    const uint8_t* in = line_.get();
    const uint32_t* coverage = coverage_.data();
    if constexpr (Channels == 3 && sizeof(Sum) == 4) {
        // Colour thumbnails: the line buffer has the kernel's spare bytes.
        rst_scale_pp_kernels().width_cells3(in, coverage, left_, step_, new_width_, mean, line);
        return int(out_line_bytes_);
    }
    int64_t left = left_;
    int64_t right = right_;
    for (uint32_t i = 0; i < new_width_; ++i) {
        // Pixels inside a cell are read left to right even when mirroring, because only the order
        // of the cells is reversed.
        const int64_t first = left >> 12;
        const int64_t last = right >> 12;
        const Sum head = coverage[2 * i];
        const Sum tail = coverage[2 * i + 1];
        const uint8_t* p = in + first * Channels;
        Sum whole[Channels] = {};
        // Pixels strictly between the two ends are summed unweighted and scaled by 4096 once, in
        // the shift below. Pixels 10 to 50 in steps of 10, reduced to 3, give cell 1 the sum 20 x
        // 1366 + (30 << 12) + 40 x 1364 = 204760, just under 30 x 6826.
        for (int64_t k = first + 1; k < last; ++k) {
            p += Channels;
            for (unsigned c = 0; c < Channels; ++c) {
                whole[c] += p[c];
            }
        }
        const uint8_t* start = in + first * Channels;
        const uint8_t* end = in + last * Channels;
        for (unsigned c = 0; c < Channels; ++c) {
            const Sum sum =
                Sum(start[c]) * head + (whole[c] << 12) + (tail != 0 ? Sum(end[c]) * tail : 0);
            if constexpr (sizeof(Sum) == 4) {
                line[c] = mean.lane(sum);
            } else {
                line[c] = mean(sum);
            }
        }
        line += Channels;
        left += step_;
        right += step_;
    }
    return int(out_line_bytes_);
}

// --- height passes ---------------------------------------------------------------

RstRoot* RstScaleHeightPP::create(RstRoot* input, uint32_t height) {
    const char* where = "RstScaleHeightPP::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, height != 0)) {
        return nullptr;
    }
    const uint32_t input_height = uint32_t(RstHeader(*input).height);
    RstRoot* node = nullptr;
    if (input_height < height) {
        node = RstScaleHeightPPE::create(input, height);
    } else if (input_height > height) {
        // Heights are unsigned, so there is no mirrored case: 1000 lines to 250 use factor 4, and
        // 1000 to 300 go to the general reduction.
        node = input_height % height != 0 ? RstScaleHeightPPR::create(input, height)
                                          : RstScaleHeightIAR::create(input, input_height / height);
    } else {
        guard.disarm();
        return input;
    }
    return node ? rst_create_end(node, guard) : nullptr;
}

template <class Pass>
RstRoot* RstScaleHeightPP::create_pass(RstRoot* input, uint32_t height, bool enlarge,
                                       const char* where) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, height != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    const uint32_t input_height = uint32_t(h.height);
    if (height == input_height) {
        guard.disarm();
        return input;
    }
    // Equal heights have already returned, so this only catches the wrong direction. PPE reads no
    // more than two lines per cell, and PPR needs cells of at least one line.
    if (enlarge ? input_height >= height : height >= input_height) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (!pp_header_ok(h) || h.height <= 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Pass(input, height), guard);
}

RstRoot* RstScaleHeightPPE::create(RstRoot* input, uint32_t height) {
    return create_pass<RstScaleHeightPPE>(input, height, true, "RstScaleHeightPPE::create()");
}

RstRoot* RstScaleHeightPPR::create(RstRoot* input, uint32_t height) {
    return create_pass<RstScaleHeightPPR>(input, height, false, "RstScaleHeightPPR::create()");
}

bool RstScaleHeightPP::initiate() {
    line_ = rst_scale_buffer(line_bytes_);
    if (!line_ || line_bytes_ <= 0) {
        rst_report(RST_E_NOMEM, "RstScaleHeightPP::RstScaleHeightPP()");
        return false;
    }
    restart();
    return true;
}

// Clearing held_ makes the next load() fetch its line afresh; a number left from an earlier run
// could pass off old contents as the wanted line.
void RstScaleHeightPP::restart() {
    step_ = plain_step();
    phase_ = 0;
    held_ = -1;
    in_ = nullptr;
    find_stored_lines();
}

// On success in_ points to the wanted line, which need not be in line_, so callers read through
// in_. Asking again for the held line costs nothing, and this is how two neighbouring cells share
// one line.
bool RstScaleHeightPP::load(uint64_t line) {
    if (held_ == int64_t(line)) {
        return true;
    }
    const uint8_t* at = nullptr;
    // A line already consumed and no longer held cannot be fetched again. After any failure held_
    // is cleared, as the buffer may no longer match its number.
    if (line < consumed_ || !skip_to(line) || !(at = next_line(line_.get()))) {
        held_ = -1;
        return false;
    }
    held_ = int64_t(line);
    in_ = at;
    return true;
}

// Each output line is a copy of one input line or a mix of two. The next cell starts in the line
// loaded last or in the one after it, so forward reading is enough.
int RstScaleHeightPPE::read(uint8_t* line) {
    if (!next_output()) {
        return 0;
    }
    const uint64_t k = phase_ >> 12;
    const uint64_t e = phase_ + step_;
    if (!load(k)) {
        return 0;
    }
    const size_t bytes = size_t(line_bytes_);
    // The first line must be copied out before the second is loaded, because only one input line
    // is held at a time. The mix is then done in place in the output.
    std::memcpy(line, in_, bytes);
    // A cell ending exactly on a boundary takes nothing from line k + 1, which after the last cell
    // may not exist.
    if ((e >> 12) > k && (e & 0xFFF) != 0) {
        if (!load(k + 1)) {
            return 0;
        }
        const uint64_t to_boundary = ((k + 1) << 12) - phase_;
        const unsigned g = unsigned(double(to_boundary) * 4096.0 / double(step_));
        const uint8_t* next = in_;
        for (size_t j = 0; j < bytes; ++j) {
            line[j] = uint8_t((line[j] * g + next[j] * (4096 - g) + 2048) >> 12);
        }
    }
    phase_ += step_;
    return line_bytes_;
}

// The largest step on the narrow path, 16777215, gives sums up to 255 x 16777215 = 4278189825,
// still below 2^32.
int RstScaleHeightPPR::read(uint8_t* line) {
    if (!next_output()) {
        return 0;
    }
    // No cell sums more than 255 x its span: below 2^24 units (reductions of
    // less than 4096 lines) that fits 32 bits, and the narrower sums take
    // half the work.
    return step_ < (uint64_t(1) << 24) ? reduce(sums32_, whole16_, line)
                                       : reduce(sums_, whole_, line);
}

template <class Sum, class Whole>
int RstScaleHeightPPR::reduce(std::vector<Sum>& sum_buffer, std::vector<Whole>& whole_buffer,
                              uint8_t* line) {
    const size_t bytes = size_t(line_bytes_);
    if (sum_buffer.size() != bytes) {
        try {
            sum_buffer.assign(bytes, 0);
            whole_buffer.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            rst_report(RST_E_NOMEM, "RstScaleHeightPPR::read()");
            return 0;
        }
    }
    const uint64_t k = phase_ >> 12;
    const uint64_t e = phase_ + step_;
    if (!load(k)) {
        return 0;
    }
    Sum* sums = sum_buffer.data();
    Whole* whole = whole_buffer.data();
    const Sum head = Sum(((k + 1) << 12) - phase_);
    const uint8_t* in = in_;
    // Cells short enough for 32-bit sums (every thumbnail) take the kernels.
    constexpr bool kNarrow = std::is_same_v<Sum, uint32_t> && std::is_same_v<Whole, uint16_t>;
    const RstScalePPKernels& kernels = rst_scale_pp_kernels();
    if constexpr (kNarrow) {
        kernels.start_cells(sums, whole, in, head, bytes);
    } else {
        for (size_t j = 0; j < bytes; ++j) {
            sums[j] = Sum(in[j]) * head;
            whole[j] = 0;
        }
    }
    // Whole lines add up unweighted and get their weight of 4096 when the
    // cell ends, or before 255 x their count could pass what Whole holds.
    constexpr uint32_t kFlush = uint32_t(std::numeric_limits<Whole>::max() / 255);
    uint32_t counted = 0;
    // Stops short of the line holding the cell's end, which is covered in part or not at all and
    // is handled after the loop.
    for (uint64_t l = k + 1; l < (e >> 12); ++l) {
        if (!load(l)) {
            return 0;
        }
        in = in_;
        if constexpr (kNarrow) {
            kernels.add_line(whole, in, bytes);
        } else {
            for (size_t j = 0; j < bytes; ++j) {
                whole[j] = Whole(whole[j] + in[j]);
            }
        }
        // With 16-bit counters the limit is 257 lines: 257 x 255 = 65535 just fits, and one more
        // bright line could wrap. Lines added since the last flush are picked up when the cell is
        // finished.
        if (++counted == kFlush) {
            for (size_t j = 0; j < bytes; ++j) {
                sums[j] += Sum(whole[j]) << 12;
                whole[j] = 0;
            }
            counted = 0;
        }
    }
    const uint64_t tail = e & 0xFFF;
    // With no tail the end line belongs wholly to the next cell and may lie past the last line, so
    // it is not loaded; in_ then still points to an earlier line, whose weight is 0.
    if (tail != 0 && !load(e >> 12)) {
        return 0;
    }
    in = in_;
    const RstCellMean mean(step_);
    if constexpr (kNarrow) {
        kernels.finish_cells(sums, whole, in, uint32_t(tail), mean, line, bytes);
    } else {
        for (size_t j = 0; j < bytes; ++j) {
            const uint64_t sum =
                uint64_t(sums[j]) + (uint64_t(whole[j]) << 12) + (tail ? in[j] * tail : 0);
            line[j] = mean(sum);
        }
    }
    // The next cell begins where this one ended. If that is inside a line, the line is still held
    // and load() returns it without reading.
    phase_ += step_;
    return line_bytes_;
}
