// One colour as unsigned sample values with its colour type, converted to
// any other colour type on request by running a one-pixel raster through
// the colour conversion.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/header.h"
#include "imaging/core/node.h"

class RstPixelColorUInt {
public:
    // 8 bits: one byte per sample in the type's channel order; 1 bit (one
    // channel only): the most significant bit of the first byte. No type, the
    // "none" type or too few values: -2; other bits: -50 (the header then
    // stays empty).
    RstPixelColorUInt(const RstColorType* type, int32_t bits, const std::vector<uint8_t>& values);
    RstPixelColorUInt(const RstPixelColorUInt&) = delete;
    RstPixelColorUInt& operator=(const RstPixelColorUInt&) = delete;
    ~RstPixelColorUInt() = default;

    // The colour in the target type, one byte per channel; after a failure
    // the previous result.
    const std::vector<uint8_t>& transform_to(const RstColorType* target);
    // A new colour (the constructor's checks, reported as -2 "set()"; on
    // failure nothing changes). The conversion chain reads the old values'
    // bytes, so it is always rebuilt.
    void set(const RstColorType* type, int32_t bits, const std::vector<uint8_t>& values);

    const RstHeader& header() const { return header_; }

private:
    // 0 when the colour is acceptable, else the code to report.
    static int check(const RstColorType* type, int32_t bits, const std::vector<uint8_t>& values);

    const RstColorType* target_;
    std::vector<uint8_t> output_;
    RstNodePtr chain_;
    std::vector<uint8_t> values_;
    RstHeader header_;
};
