// RGB to CMY and back, gray to reversed gray and back: every sample
// complemented (for unsigned samples, maximum minus value).
#pragma once

#include "imaging/color/pixel_not.h"

class RstReverseRGB : public RstPixelNot {
public:
    // A null type means the counterpart of the input (RGB gives CMY, CMY
    // gives RGB); another type than RGB or CMY gives -2, an input that is not
    // 3-sample RGB or CMY -3.
    static RstRoot* create(RstRoot* input, const RstColorType* type);

    RstReverseRGB(RstRoot* input, const RstColorType* type)
        : RstPixelNot(input), color_type_(type) {}
    void header(RstHeader& header) const override;

private:
    const RstColorType* color_type_;
};

class RstReverseGray : public RstPixelNot {
public:
    // A null type means the counterpart: gray gives reversed gray and back,
    // 1-bit L* gives reversed gray (L* of other depths -3). L* counts as gray.
    static RstRoot* create(RstRoot* input, const RstColorType* type);

    RstReverseGray(RstRoot* input, const RstColorType* type)
        : RstPixelNot(input), color_type_(type) {}
    void header(RstHeader& header) const override;

private:
    const RstColorType* color_type_;
};
