/*
 * Computes the matrix that carries XYZ colours from one white, and optionally one black, to
 * another. assign stores the two points and the primaries; matrix then derives the result from
 * those fields on each call. It builds a cone matrix for each white and chains the source's with
 * the inverse of the destination's.
 */
#include "imaging/color/chromatic_adaptation.h"

#include <memory>

const RstAdaptationPrimaries& rst_default_adaptation_primaries() {
    static const RstAdaptationPrimaries primaries{{0.7465, 0.2535, -5.9428, 6.914, 0.1748, 0.0044}};
    return primaries;
}

void RstChromaticAdaptation::assign(const RstWhiteBlackPoint& s, const RstWhiteBlackPoint& d,
                                    const RstAdaptationPrimaries& p) {
    source = s;
    destination = d;
    primaries = p;
}

// Each row is zero for the two primaries it is built from, so it answers to the third alone. The
// white's sum must not be zero, nor may the white lie on a line through two primaries, as both end
// up in the divisor.
RstDoubleMatrix RstChromaticAdaptation::cone_matrix(const double white[3],
                                                    const RstAdaptationPrimaries& p) {
    double s = white[0] + white[1] + white[2];
    double xw = white[0] / s;
    double yw = white[1] / s;
    double w[3] = {xw, yw, 1.0 - xw - yw};
    RstDoubleMatrix m(3, 3, false);
    for (int r = 0; r < 3; ++r) {
        // Row r is the cross product of the two other primaries' (x, y, z).
        int a = (r + 1) % 3;
        int b = (r + 2) % 3;
        double x1 = p.xy[2 * a], y1 = p.xy[2 * a + 1];
        double x2 = p.xy[2 * b], y2 = p.xy[2 * b + 1];
        double row[3] = {(y1 - y2) - x2 * y1 + x1 * y2, (x2 - x1) - x2 * y1 + x1 * y2,
                         x1 * y2 - x2 * y1};
        // Multiplying by s turns the chromaticity back into XYZ, so row times white is exactly
        // this divisor and the scaled row gives 1 for the white.
        double divisor = (row[0] * w[0] + row[1] * w[1] + row[2] * w[2]) * s;
        for (int j = 0; j < 3; ++j) {
            m.at(r, j) = row[j] / divisor;
        }
    }
    return m;
}

RstDoubleMatrix RstChromaticAdaptation::matrix() const {
    double ws[3], wd[3];
    bool affine = false;
    for (int i = 0; i < 3; ++i) {
        ws[i] = source.white[i];
        wd[i] = destination.white[i];
        if (source.black[i] != 0.0 || destination.black[i] != 0.0) {
            affine = true;
        }
    }
    if (affine) {
        for (int i = 0; i < 3; ++i) {
            // With black points, the linear part maps the white-to-black differences; the blacks
            // themselves return in the fourth column.
            ws[i] -= source.black[i];
            wd[i] -= destination.black[i];
        }
    }
    RstDoubleMatrix result(affine ? 4 : 3, affine ? 4 : 3, affine);
    RstDoubleMatrix ms = cone_matrix(ws, primaries);
    RstDoubleMatrix md = cone_matrix(wd, primaries);
    std::unique_ptr<RstDoubleMatrix> mi(md.inverse());
    if (!mi) {
        return result; // a degenerate destination white: outside the contract
    }
    double k[3];
    for (int m = 0; m < 3; ++m) {
        double dd = md.at(m, 0) * wd[0] + md.at(m, 1) * wd[1] + md.at(m, 2) * wd[2];
        double ds = ms.at(m, 0) * ws[0] + ms.at(m, 1) * ws[1] + ms.at(m, 2) * ws[2];
        // Both sums are 1 up to rounding, because cone_matrix scales its rows that way, so k stays
        // close to 1. The adaptation itself comes from the differing row scales of ms and md.
        k[m] = dd / ds;
    }
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int m = 0; m < 3; ++m) {
                sum += mi->at(j, m) * ms.at(m, i) * k[m];
            }
            result.at(j, i) = sum;
        }
    }
    if (affine) {
        for (int j = 0; j < 3; ++j) {
            // Chosen so that the source black lands exactly on the destination black. If the
            // linear part were the identity, a source black of 0.1 and a destination black of 0
            // would give -0.1. It needs the finished 3x3 part.
            result.at(j, 3) = destination.black[j] - (result.at(j, 0) * source.black[0] +
                                                      result.at(j, 1) * source.black[1] +
                                                      result.at(j, 2) * source.black[2]);
        }
    }
    return result;
}
