// Ready tabulated curves for the conversion chains.
#pragma once

#include "imaging/color/color_transformer.h"

class RstTransformColorGamma {
public:
    // y = x^gamma per channel, tabulated; 8- or 16-bit input, 16-bit output.
    // Null after -50 for other data.
    static ColorTransformer* create(const ColorOutputAttributes& attributes, double gamma);
};

class RstTransformColorLightness {
public:
    // The CIE companding function (brightness to lightness), or its inverse
    // when `to_brightness`; 8 or 16 bits in and out. Null after -50.
    static ColorTransformer* create(const ColorOutputAttributes& attributes, bool to_brightness);
};
