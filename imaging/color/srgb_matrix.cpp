/*
 * Builds XYZ-to-RGB matrices from primaries and a white point, and gets the sRGB-to-XYZ matrix by
 * inverting the D65 case. The fixed results are function-local statics, built on the first call
 * and shared by reference afterwards.
 */
#include "imaging/color/srgb_matrix.h"

#include <memory>

const RstAdaptationPrimaries& rst_srgb_primaries() {
    static const RstAdaptationPrimaries primaries{{0.64, 0.33, 0.30, 0.60, 0.15, 0.06}};
    return primaries;
}

RstDoubleMatrix rst_xyz_to_rgb_matrix(const RstAdaptationPrimaries& primaries,
                                      const RstXYZ& white) {
    const double w[3] = {white.x, white.y, white.z};
    return RstChromaticAdaptation::cone_matrix(w, primaries);
}

const RstDoubleMatrix& rst_srgb_to_xyz_matrix() {
    static const RstDoubleMatrix matrix = [] {
        // inverse() hands over ownership of its result, which the unique_ptr frees when the lambda
        // returns.
        std::unique_ptr<RstDoubleMatrix> inv(
            rst_xyz_to_rgb_matrix(rst_srgb_primaries(), rst_white_d65).inverse());
        // Forget the origin: this is a matrix in its own right.
        RstDoubleMatrix m(inv->rows(), inv->cols(), inv->values(), false);
        return m;
    }();
    return matrix;
}
