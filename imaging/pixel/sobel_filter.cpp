/*
 * Builds Sobel nodes over one-sample input and computes their lines. A create checks the header,
 * turns the input into bytes and puts the filter node on top; the create with a direction only
 * checks and passes on to one of the two direct ones. Reading moves the three-line window down by
 * one and calls the virtual gradient for each sample, so the subclasses differ only in their
 * weights.
 */
#include "imaging/pixel/sobel_filter.h"

#include <cstdlib>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/convert_bits_1_to_8.h"

namespace {

bool sobel_input_ok(const RstHeader& h) {
    return (h.bits == 1 || h.bits == 8) && h.samples == 1 && h.sample_format == RST_SAMPLE_UINT &&
           h.encoding_form == RST_FORM_RAW && !h.has_colormap();
}

} // namespace

RstRoot* RstSobelFilter3x3::create(RstRoot* input, uint8_t direction) {
    const char* where = "RstSobelFilter3x3::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    if (!sobel_input_ok(RstHeader(*input))) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The direct create checks again, but the checks above have already reported refusals under
    // this function's own name.
    RstRoot* node = direction == 1 ? RstSobelFilter3x3Horizontal::create(input)
                                   : RstSobelFilter3x3Vertical::create(input);
    if (node) {
        guard.disarm();
    }
    return node;
}

template <class Filter>
RstRoot* RstSobelFilter3x3::create_filter(RstRoot* input, const char* where) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    if (!sobel_input_ok(RstHeader(*input))) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // Bits 0 and 1 become 0 and 255, so the gradient works on one byte per sample at either depth.
    RstRoot* bytes = RstConvertBits1To8::create(input, 0, 255);
    if (!bytes) {
        return nullptr;
    }
    RstRoot* node = rst_create_end(static_cast<RstRoot*>(new (std::nothrow) Filter(bytes)), guard);
    // Ends the converter made above when no filter took it. The input itself, which the conversion
    // may hand back, is left to the caller.
    if (!node && bytes != input && bytes->users().empty()) {
        bytes->end();
    }
    return node;
}

RstRoot* RstSobelFilter3x3Horizontal::create(RstRoot* input) {
    return create_filter<RstSobelFilter3x3Horizontal>(input,
                                                      "RstSobelFilter3x3Horizontal::create()");
}

RstRoot* RstSobelFilter3x3Vertical::create(RstRoot* input) {
    return create_filter<RstSobelFilter3x3Vertical>(input, "RstSobelFilter3x3Vertical::create()");
}

int RstSobelFilter3x3::read(uint8_t* line) {
    if (delivered_ >= height_ || !advance()) {
        return 0;
    }
    uint8_t* const* r = rows();
    for (uint32_t x = 0; x < width_; ++x) {
        // A magnitude above a byte is an edge all the same: saturate, so
        // that thresholds below 255 still see it.
        int g = gradient(r[0] + x, r[1] + x, r[2] + x);
        line[x] = uint8_t(g > 255 ? 255 : g);
    }
    ++delivered_;
    return int(width_);
}

int RstSobelFilter3x3Horizontal::gradient(const uint8_t* t, const uint8_t*,
                                          const uint8_t* b) const {
    // The middle line has zero weights. Lines of 0 above and 255 below give 4 * 255 = 1020, the
    // largest result.
    return std::abs((t[0] + 2 * t[1] + t[2]) - (b[0] + 2 * b[1] + b[2]));
}

int RstSobelFilter3x3Vertical::gradient(const uint8_t* t, const uint8_t* m,
                                        const uint8_t* b) const {
    return std::abs((t[0] + 2 * m[0] + b[0]) - (t[2] + 2 * m[2] + b[2]));
}
