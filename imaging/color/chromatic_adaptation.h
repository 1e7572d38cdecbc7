// Von Kries chromatic adaptation: the linear (or, with black points, affine)
// map of CIE XYZ that takes a source white to a destination white through the
// responses of three adaptation primaries.
#pragma once

#include "imaging/color/double_matrix.h"

struct RstWhiteBlackPoint {
    double white[3] = {0.0, 0.0, 0.0};
    double black[3] = {0.0, 0.0, 0.0};

    RstWhiteBlackPoint() = default;
    explicit RstWhiteBlackPoint(const double w[3]) : white{w[0], w[1], w[2]} {}
    RstWhiteBlackPoint(const double w[3], const double b[3])
        : white{w[0], w[1], w[2]}, black{b[0], b[1], b[2]} {}
};

// Chromaticities x0, y0, x1, y1, x2, y2 of three primaries.
struct RstAdaptationPrimaries {
    double xy[6] = {0, 0, 0, 0, 0, 0};
};

struct RstChromaticity {
    double x = 0.0;
    double y = 0.0;
    void set(double X, double Y, double Z) {
        double s = X + Y + Z;
        x = X / s;
        y = Y / s;
    }
};

// The primaries used when the caller names none.
const RstAdaptationPrimaries& rst_default_adaptation_primaries();

class RstChromaticAdaptation {
public:
    void assign(const RstWhiteBlackPoint& source, const RstWhiteBlackPoint& destination,
                const RstAdaptationPrimaries& primaries);
    // 3x3 (affine false) when both black points are zero, else 4x4 affine whose
    // fourth row is all zero.
    RstDoubleMatrix matrix() const;
    // XYZ to primary responses, the given white answering (1, 1, 1).
    static RstDoubleMatrix cone_matrix(const double white[3], const RstAdaptationPrimaries& p);

    RstWhiteBlackPoint source;
    RstWhiteBlackPoint destination;
    RstAdaptationPrimaries primaries;
};
