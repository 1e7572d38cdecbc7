/*
 * Base code for resizing a raster one direction at a time, plus the entry points that chain two
 * passes into one resize. The base classes fix the output size and line lengths at construction.
 * The height base also counts input lines consumed and output lines delivered, and its helpers
 * move both counts forward as lines are pulled. A dispatcher builds one pass on the input and the
 * other on top of that, so reading the outer node draws lines through the inner one. If the outer
 * pass cannot be built, the inner one is ended before the dispatcher returns.
 */
#include "imaging/geometry/scale.h"

#include "imaging/core/storage.h"

#include <cstdlib>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/scale_height_0d.h"
#include "imaging/geometry/scale_iar.h"
#include "imaging/geometry/scale_li.h"
#include "imaging/geometry/scale_pp.h"
#include "imaging/geometry/scale_rle_nn.h"
#include "imaging/geometry/scale_width_nn.h"

std::unique_ptr<uint8_t[]> rst_scale_buffer(int64_t bytes) {
    if (bytes < 0 || uint64_t(bytes) > SIZE_MAX / 2) {
        return nullptr;
    }
    // Zero bytes still allocate one, so null means a refused size or failed allocation and not an
    // empty line. The contents start out uninitialised.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes > 0 ? size_t(bytes) : 1]);
}

// --- width passes ---------------------------------------------------------------

RstScaleWidth::RstScaleWidth(RstRoot* input, int32_t width) : RstProcess(input) {
    RstHeader h(*input);
    input_width_ = uint32_t(h.width);
    // The sign only asks for mirroring, so the size is the absolute value. Taking it in 64 bits
    // turns INT32_MIN into 2^31, which sizes_fit then refuses.
    new_width_ = uint32_t(std::llabs(int64_t(width)));
    input_line_bytes_ = source()->line_bytes();
    out_line_bytes_ = rst_raw_line_bytes(new_width_, h.bits, h.samples);
}

// The quotient is rounded down: 10 pixels at 1/3 give 10 x 1 / 3 = 3. The product is formed in 64
// bits before dividing, and a zero denominator gives width 0 instead of a division by zero.
RstScaleWidth::RstScaleWidth(RstRoot* input, RstRational ratio) : RstProcess(input) {
    RstHeader h(*input);
    input_width_ = uint32_t(h.width);
    // In integers: a double (1 / factor) x size can fall just below a whole
    // number for an exact multiple.
    new_width_ = ratio.denominator == 0
                     ? 0
                     : uint32_t(uint64_t(input_width_) * ratio.numerator / ratio.denominator);
    input_line_bytes_ = source()->line_bytes();
    out_line_bytes_ = rst_raw_line_bytes(new_width_, h.bits, h.samples);
}

void RstScaleWidth::header(RstHeader& header) const {
    input()->header(header);
    header.width = int(new_width_);
}

bool RstScaleWidth::sizes_fit(const char* where, uint64_t table_bytes) const {
    // Summed in 64 bits, since a large width times the table size can pass 32 bits. A negative
    // output line size would wrap to a huge value here, but the test below rejects it before
    // looking at this sum.
    const uint64_t held = uint64_t(new_width_) * table_bytes + uint64_t(input_line_bytes_) +
                          uint64_t(out_line_bytes_);
    if (out_line_bytes_ < 0 || out_line_bytes_ > INT32_MAX || new_width_ > INT32_MAX ||
        input_line_bytes_ <= 0 || (table_bytes > 0 && !rst_fits_storage(held))) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    return true;
}

// --- height passes --------------------------------------------------------------

RstScaleHeight::RstScaleHeight(RstRoot* input, uint32_t height) : RstProcess(input) {
    input_height_ = uint32_t(RstHeader(*input).height);
    new_height_ = height;
    line_bytes_ = source()->line_bytes();
}

RstScaleHeight::RstScaleHeight(RstRoot* input, RstRational ratio) : RstProcess(input) {
    input_height_ = uint32_t(RstHeader(*input).height);
    new_height_ = ratio.denominator == 0
                      ? 0
                      : uint32_t(uint64_t(input_height_) * ratio.numerator / ratio.denominator);
    line_bytes_ = source()->line_bytes();
}

void RstScaleHeight::header(RstHeader& header) const {
    input()->header(header);
    header.height = int(new_height_);
}

void RstScaleHeight::reset() {
    source()->reset();
    consumed_ = 0;
    delivered_ = 0;
    restart();
}

bool RstScaleHeight::next_output() {
    if (delivered_ >= new_height_) {
        // Parks the count one past the height, so a refused call can be told from the last good
        // one. With height 3 the third call leaves 3, and the fourth and later ones leave 4. At
        // UINT32_MAX there is no room for the extra step.
        delivered_ = new_height_ + (new_height_ < UINT32_MAX ? 1 : 0);
        return false;
    }
    ++delivered_;
    return true;
}

// Works forward only: a line before consumed_ leaves the input alone and returns false. consumed_
// grows by what the input really skipped, so it stays right even when the input ends early.
bool RstScaleHeight::skip_to(uint64_t line) {
    if (line > consumed_) {
        const uint64_t want = line - consumed_;
        const uint32_t ask = uint32_t(std::min<uint64_t>(want, UINT32_MAX));
        consumed_ += source()->skip(ask);
    }
    return consumed_ == line;
}

// A short line is not counted, so consumed_ covers complete lines only.
bool RstScaleHeight::read_line(uint8_t* line) {
    if (source()->read(line) != line_bytes_) {
        return false;
    }
    ++consumed_;
    return true;
}

void RstScaleHeight::find_stored_lines() {
    in_place_ = rst_lines_in_place(*source(), line_bytes_, stored_);
    stored_from_ = consumed_;
}

const uint8_t* RstScaleHeight::next_line(uint8_t* buffer) {
    if (!in_place_) {
        return read_line(buffer) ? buffer : nullptr;
    }
    const uint32_t index = consumed_ - stored_from_;
    if (index >= stored_.count || source()->skip(1) != 1) {
        return nullptr;
    }
    ++consumed_;
    return stored_.line(index);
}

// Rounded down, so new_height_ steps never pass the end of the input. Going from 3 lines to 2
// gives 12288 / 2 = 6144, or one and a half input lines per output line.
uint64_t RstScaleHeight::plain_step() const {
    return new_height_ == 0 ? 0 : (uint64_t(input_height_) << 12) / new_height_;
}

// --- dispatchers ----------------------------------------------------------------

namespace {

// Ends a committed inner pass unless the outer pass took it over, also when
// a report unwinds the create.
class InnerPass {
public:
    explicit InnerPass(RstRoot* input) : input_(input) {}
    ~InnerPass() {
        // A pass that has nothing to change returns the input itself. That node is not an inner
        // pass and must not be ended here.
        if (node_ && node_ != input_) {
            node_->end();
        }
    }
    void set(RstRoot* node) { node_ = node; }
    RstRoot* get() const { return node_; }
    void keep() { node_ = nullptr; }

private:
    RstRoot* input_;
    RstRoot* node_ = nullptr;
};

// A form_check of 0 or more is the one encoding form accepted; a negative value leaves the format
// test to the passes. The reader check has to come before the header is built, since that
// dereferences the input.
template <class Width, class Height>
RstRoot* two_passes(RstRoot* input, int32_t width, uint32_t height, const char* where,
                    Width make_width, Height make_height, int form_check) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, width != 0 && height != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (form_check >= 0 && h.encoding_form != form_check) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // Declared after the guard, so on an early return the inner pass is ended first and the guard
    // acts afterwards.
    InnerPass inner(input);
    // Keeps the line count seen by the width pass low. Shrinking 1000 lines to 100 first leaves it
    // 100 lines to scale instead of 1000; when the height grows, it works on the input lines
    // before they multiply.
    const bool height_first = height < uint32_t(h.height);
    inner.set(height_first ? make_height(input, height) : make_width(input, width));
    if (!inner.get()) {
        return nullptr;
    }
    RstRoot* outer =
        height_first ? make_width(inner.get(), width) : make_height(inner.get(), height);
    if (!outer) {
        return nullptr;
    }
    inner.keep();
    return rst_create_end(outer, guard);
}

} // namespace

RstRoot* RstScaleNN::create(RstRoot* input, int32_t width, uint32_t height) {
    const char* where = "RstScaleNN::create()";
    // A null input or zero size skips this branch, because the header cannot be read from null,
    // and reaches the argument check in two_passes.
    if (input && width != 0 && height != 0 &&
        RstHeader(*input).encoding_form == RST_ENCODE_RLE_BILEVEL) {
        RstInputGuard guard(input);
        RstRoot* scaled = RstScaleRLENN::create(input, width, height);
        return scaled ? rst_create_end(scaled, guard) : nullptr;
    }
    return two_passes(
        input, width, height, where,
        [](RstRoot* in, int32_t w) { return RstScaleWidthNN::create(in, w); },
        [](RstRoot* in, uint32_t hgt) { return RstScaleHeight0D::create(in, hgt, 0); },
        RST_FORM_RAW);
}

RstRoot* RstScaleRLENN::create(RstRoot* input, int32_t width, uint32_t height) {
    return two_passes(
        input, width, height, "RstScaleRLENN::create()",
        [](RstRoot* in, int32_t w) { return RstScaleWidthRLENN::create(in, w); },
        [](RstRoot* in, uint32_t hgt) { return RstScaleHeightRLENN::create(in, hgt); },
        RST_ENCODE_RLE_BILEVEL);
}

RstRoot* RstScaleLI::create(RstRoot* input, int32_t width, uint32_t height) {
    return two_passes(
        input, width, height, "RstScaleLI::create()",
        [](RstRoot* in, int32_t w) { return RstScaleWidthLI::create(in, w); },
        [](RstRoot* in, uint32_t hgt) { return RstScaleHeightLI::create(in, hgt); }, -1);
}

RstRoot* RstScalePP::create(RstRoot* input, int32_t width, uint32_t height) {
    return two_passes(
        input, width, height, "RstScalePP::create()",
        [](RstRoot* in, int32_t w) { return RstScaleWidthPP::create(in, w); },
        [](RstRoot* in, uint32_t hgt) { return RstScaleHeightPP::create(in, hgt); }, -1);
}

RstRoot* RstScaleIAR::create(RstRoot* input, uint32_t x_factor, uint32_t y_factor) {
    const char* where = "RstScaleIAR::create()";
    RstInputGuard guard(input);
    if (!input || x_factor == 0 || y_factor == 0) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    InnerPass inner(input);
    // The height pass goes first in every case, since a factor never enlarges: with y_factor 4,
    // 1000 lines reach the width pass as 250.
    inner.set(RstScaleHeightIAR::create(input, y_factor));
    if (!inner.get()) {
        return nullptr;
    }
    RstRoot* outer = RstScaleWidthIAR::create(inner.get(), x_factor);
    if (!outer) {
        return nullptr;
    }
    inner.keep();
    return rst_create_end(outer, guard);
}
