/*
 * Shrinks 8-bit rasters by a whole factor, replacing each run of that many samples with its
 * rounded mean. The width pass reads one full line into its own buffer and averages neighbouring
 * pixels channel by channel. The height pass reads a group of lines through the caller's buffer,
 * adds them into a row of sums and writes the means back over that buffer. Samples left over at
 * the right or bottom that do not fill a group are ignored. The create functions check the format,
 * and initiate must have allocated the buffers before the first read.
 */
#include "imaging/geometry/scale_iar.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// (x + factor / 2) / factor without a division: for factors below 2^16 and
// sums below 256 x factor, (x x ceil(2^40 / factor)) >> 40 is the exact
// quotient. Larger factors divide.
class BlockMean {
public:
    // The multiplier is 2^40 / factor rounded up; 0 marks a factor that must divide. For factor 3
    // it is 366503875926: samples 10, 20 and 31 sum to 61, adding half_ = 1 gives 62, and the
    // product shifted by 40 is 20.
    explicit BlockMean(uint32_t factor)
        : factor_(factor), half_(factor / 2),
          magic_(factor < 65536 ? ((uint64_t(1) << 40) + factor - 1) / factor : 0) {}
    uint8_t operator()(uint64_t sum) const {
        const uint64_t x = sum + half_;
        // The sum may hold at most factor x 255, so the quotient fits a byte and the product stays
        // below 2^49, well inside 64 bits.
        return uint8_t(magic_ ? (x * magic_) >> 40 : x / factor_);
    }

private:
    uint32_t factor_;
    uint32_t half_;
    uint64_t magic_;
};

// The factor must not be 0; the create functions refuse that before a pass is constructed.
RstRational one_over(uint32_t factor) {
    RstRational ratio(1, factor);
    ratio.reduce();
    return ratio;
}

} // namespace

// --- width pass ------------------------------------------------------------------

RstScaleWidthIAR::RstScaleWidthIAR(RstRoot* input, uint32_t factor)
    : RstScaleWidth(input, one_over(factor)), factor_(factor) {}

bool RstScaleWidthIAR::initiate() {
    const char* where = "RstScaleWidthIAR::RstScaleWidthIAR()";
    // No table size is passed, so only the line lengths and the width are checked, not the storage
    // limit.
    if (!sizes_fit(where)) {
        return false;
    }
    // A whole input line is longer than the output line the caller provides, so it needs a buffer
    // of its own.
    line_ = rst_scale_buffer(input_line_bytes_);
    if (!line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    return true;
}

template <unsigned Channels> int RstScaleWidthIAR::reduce(uint8_t* line) {
    // A short line ends the output: nothing has been written to the caller's line yet.
    if (source()->read(line_.get()) != input_line_bytes_) {
        return 0;
    }
    const uint8_t* in = line_.get();
    const BlockMean mean(factor_);
    // Two pixels need no sums or multiplier. Adding 1 before the shift rounds halves up as the
    // general path does: 10 and 13 give 24 >> 1 = 12.
    if (factor_ == 2) {
        for (uint32_t i = 0; i < new_width_; ++i) {
            for (unsigned c = 0; c < Channels; ++c) {
                line[c] = uint8_t((unsigned(in[c]) + in[Channels + c] + 1) >> 1);
            }
            in += 2 * Channels;
            line += Channels;
        }
        return int(out_line_bytes_);
    }
    // Reads new_width_ x factor_ pixels, which never exceeds the input width because the new width
    // was rounded down. With 10 pixels and factor 3 there are 3 means and the tenth pixel is
    // unused.
    for (uint32_t i = 0; i < new_width_; ++i) {
        uint64_t sum[Channels] = {};
        for (uint32_t k = 0; k < factor_; ++k) {
            for (unsigned c = 0; c < Channels; ++c) {
                sum[c] += in[c];
            }
            in += Channels;
        }
        for (unsigned c = 0; c < Channels; ++c) {
            line[c] = mean(sum[c]);
        }
        line += Channels;
    }
    return int(out_line_bytes_);
}

template <class Member>
RstRoot* RstScaleWidthIAR::create_member(RstRoot* input, uint32_t factor, const char* where,
                                         int samples, bool refuse_colormap) {
    RstInputGuard guard(input);
    // A null input does not take this shortcut and goes on to the reader check.
    if (factor == 1 && input) {
        guard.disarm();
        return input;
    }
    if (!rst_require_reader(input, where, factor != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    // A factor above the width would leave no output pixels at all.
    if (uint32_t(h.width) < factor) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Colormapped samples are indices, and the mean of two indices does not name the mean of their
    // colours.
    if (h.bits != 8 || h.samples != samples || h.encoding_form != RST_FORM_RAW ||
        (refuse_colormap && h.has_colormap())) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Member(input, factor), guard);
}

RstRoot* RstScaleWidthIAR::create(RstRoot* input, uint32_t factor) {
    const char* where = "RstScaleWidthIAR::create()";
    RstInputGuard guard(input);
    if (factor == 1 && input) {
        guard.disarm();
        return input;
    }
    if (!rst_require_reader(input, where, factor != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (uint32_t(h.width) < factor) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Checked for all sample counts here, so a colormap is refused on this route even where the 24
    // and 32 bit members would let it through.
    if (h.has_colormap() || h.encoding_form != RST_FORM_RAW || h.bits != 8) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = nullptr;
    switch (h.samples) {
    case 1:
        node = RstScaleWidthIAR8::create(input, factor);
        break;
    case 3:
        node = RstScaleWidthIAR24::create(input, factor);
        break;
    case 4:
        node = RstScaleWidthIAR32::create(input, factor);
        break;
    default:
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return node ? rst_create_end(node, guard) : nullptr;
}

RstRoot* RstScaleWidthIAR8::create(RstRoot* input, uint32_t factor) {
    return create_member<RstScaleWidthIAR8>(input, factor, "RstScaleWidthIAR8::create()", 1, true);
}
RstRoot* RstScaleWidthIAR24::create(RstRoot* input, uint32_t factor) {
    return create_member<RstScaleWidthIAR24>(input, factor, "RstScaleWidthIAR24::create()", 3,
                                             false);
}
RstRoot* RstScaleWidthIAR32::create(RstRoot* input, uint32_t factor) {
    return create_member<RstScaleWidthIAR32>(input, factor, "RstScaleWidthIAR32::create()", 4,
                                             false);
}

// --- height pass -----------------------------------------------------------------

RstScaleHeightIAR::RstScaleHeightIAR(RstRoot* input, uint32_t factor)
    : RstScaleHeight(input, one_over(factor)), factor_(factor) {}

RstRoot* RstScaleHeightIAR::create(RstRoot* input, uint32_t factor) {
    const char* where = "RstScaleHeightIAR::create()";
    RstInputGuard guard(input);
    if (factor == 1 && input) {
        guard.disarm();
        return input;
    }
    if (!rst_require_reader(input, where, factor != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    // At least one full group of lines is needed, or the new height would be 0.
    if (uint32_t(h.height) < factor) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (h.has_colormap() || h.bits != 8 || h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstScaleHeightIAR(input, factor), guard);
}

bool RstScaleHeightIAR::initiate() {
    // 32-bit sums hold factor x 255 for every factor below 2^24; larger
    // factors would need wider sums than any page needs.
    if (line_bytes_ <= 0 || factor_ > (UINT32_MAX / 255)) {
        rst_report(RST_E_NOMEM, "RstScaleHeightIAR::RstScaleHeightIAR()");
        return false;
    }
    try {
        // 257 x 255 = 65535 is the largest sum that 16 bits hold; 258 lines could reach 65790 and
        // wrap. Only one of the two vectors is filled, and read tells by the empty one which width
        // is in use.
        if (factor_ <= 257) {
            narrow_sums_.assign(size_t(line_bytes_), 0);
        } else {
            sums_.assign(size_t(line_bytes_), 0);
        }
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstScaleHeightIAR::RstScaleHeightIAR()");
        return false;
    }
    return true;
}

// Sums of `factor` lines in T, then their rounded means into the line.
template <class T>
static bool sum_lines(RstRead* source, int line_bytes, uint32_t factor, T* sums, uint8_t* line,
                      uint32_t& consumed) {
    // The caller's line doubles as the input buffer, so the sums must be complete before the means
    // overwrite it. If the input ends inside a group, the line holds raw input and no mean is
    // delivered.
    const size_t bytes = size_t(line_bytes);
    for (uint32_t k = 0; k < factor; ++k) {
        if (source->read(line) != line_bytes) {
            return false;
        }
        ++consumed;
        // The first line is stored rather than added, which clears the sums of the previous group
        // without a separate pass.
        if (k == 0) {
            for (size_t j = 0; j < bytes; ++j) {
                sums[j] = line[j];
            }
        } else {
            for (size_t j = 0; j < bytes; ++j) {
                sums[j] = T(sums[j] + line[j]);
            }
        }
    }
    const BlockMean mean(factor);
    for (size_t j = 0; j < bytes; ++j) {
        line[j] = mean(sums[j]);
    }
    return true;
}

int RstScaleHeightIAR::read(uint8_t* line) {
    if (!next_output()) {
        return 0;
    }
    // Up to 257 lines of 255 fit 16-bit sums, which add twice as fast.
    const bool done =
        narrow_sums_.empty()
            ? sum_lines(source(), line_bytes_, factor_, sums_.data(), line, consumed_)
            : sum_lines(source(), line_bytes_, factor_, narrow_sums_.data(), line, consumed_);
    // The input stands right after the group just summed, so consecutive reads take adjoining
    // groups with no position to keep.
    return done ? line_bytes_ : 0;
}
