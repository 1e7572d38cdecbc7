// CIE XYZ white points of the colour conversions.
#pragma once

struct RstXYZ {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The white of both L*a*b* colour types.
extern const RstXYZ rst_white_d50;
// The white of sRGB.
extern const RstXYZ rst_white_d65;
