/*
 * Turns each three-byte Lab pixel into one of two byte values by testing its lightness and its
 * distance from the neutral point. create() admits only raw 8-bit Lab input, header() announces
 * the single remaining channel, and initiate() allocates the line buffer that read() needs. Each
 * read() consumes one input line, and a short one ends the output with 0.
 */
#include "imaging/pixel/convert_bits_24_to_8.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// The sample values of a* = 0 and b* = 0 in the colour subsystem's default
// 8-bit Lab encoding.
constexpr int kNeutralA = 128;
constexpr int kNeutralB = 96;

} // namespace

// The radius is squared once, in 64 bits where no 32-bit radius can overflow, so that read()
// compares squared distances without a square root.
RstConvertBits24To8::RstConvertBits24To8(RstRoot* input, uint8_t limit, uint32_t radius,
                                         uint8_t outside, uint8_t inside)
    : RstProcess(input), limit_(limit), outside_(outside), inside_(inside),
      radius_squared_(uint64_t(radius) * radius) {
    input_line_bytes_ = source()->line_bytes();
    width_ = RstHeader(*input).width;
}

RstRoot* RstConvertBits24To8::create(RstRoot* input, uint8_t lightness_limit, uint32_t radius,
                                     uint8_t outside, uint8_t inside) {
    const char* where = "RstConvertBits24To8::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 8 || h.samples != 3 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || !h.color_type || !h.color_type->is_lab() ||
        h.has_colormap() || h.width < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstConvertBits24To8(
                              input, lightness_limit, radius, outside, inside)),
                          guard);
}

void RstConvertBits24To8::header(RstHeader& header) const {
    input()->header(header);
    header.samples = 1;
    header.color_type = rst_color_type_lstar();
}

bool RstConvertBits24To8::initiate() {
    line_.reset(new (std::nothrow) uint8_t[size_t(input_line_bytes_ > 0 ? input_line_bytes_ : 1)]);
    // read() walks three bytes per pixel over the full width, so a shorter input line is refused
    // before it can be overrun.
    if (!line_ || input_line_bytes_ < width_ * 3) {
        rst_report(RST_E_NOMEM, "RstConvertBits24To8::initiate()");
        return false;
    }
    return true;
}

int RstConvertBits24To8::read(uint8_t* line) {
    if (source()->read(line_.get()) < input_line_bytes_) {
        return 0;
    }
    const uint8_t* p = line_.get();
    for (int x = 0; x < width_; ++x, p += 3) {
        int da = p[1] - kNeutralA, db = p[2] - kNeutralB;
        uint64_t d = uint64_t(da * da + db * db);
        // Both tests are strict. With limit 50 and radius 10, the pixel (40, 134, 104) has d = 36
        // + 64 = 100, which is not below 100, and gets the outside value; radius 0 selects
        // nothing.
        line[x] = p[0] < limit_ && d < radius_squared_ ? inside_ : outside_;
    }
    return width_;
}
