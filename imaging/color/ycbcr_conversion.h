// RGB to YCbCr by an affine colour matrix; YCbCr to RGB by the conversion
// kernels, in place on each line or by an input that converts its own.
#pragma once

#include <cstdint>

#include "imaging/color/double_matrix.h"
#include "imaging/core/node.h"

// Rows Y, Cb, Cr and the homogeneous row over R, G, B, 1 (normalised samples).
const RstDoubleMatrix& rst_rgb_to_ycbcr_matrix();
RstRoot* rst_transform_rgb_to_ycbcr(RstRoot* input, const RstColorType* type);

// A reader of YCbCr lines that can hand each line over already in RGB,
// converted by the colour layer's kernels (ycbcr_rgb_kernels.h) from where
// it keeps the samples (a JPEG decoder's planes): the YCbCr to RGB node
// reads such an input through it instead of converting a copy of the line.
class RstYCbCrToRGBSource {
public:
    // The next line in RGB: byte for byte what read() and then the
    // interleaved kernel give; the result is read()'s.
    virtual int read_as_rgb(uint8_t* line) = 0;

protected:
    ~RstYCbCrToRGBSource() = default;
};

class RstTransformColorYCbCrToRGBByIPP : public RstProcess {
public:
    // -2 no input or colour type; -3 coded lines, or anything but 8-bit
    // 3-sample lines (the row conversion writes three bytes per pixel).
    static RstRoot* create(RstRoot* input, const RstColorType* type);

    RstTransformColorYCbCrToRGBByIPP(RstRoot* input, const RstColorType* type)
        : RstProcess(input), color_type_(type) {}

    using RstRoot::end;
    void header(RstHeader& header) const override;
    bool initiate() override;
    // A line shorter than the header's ends the output.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return input_reader()->line_bytes(); }

private:
    const RstColorType* color_type_;
    int width_ = 0;
    RstYCbCrToRGBSource* rgb_source_ = nullptr;
};
