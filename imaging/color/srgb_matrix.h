// The matrices between sRGB and CIE XYZ.
#pragma once

#include "imaging/color/chromatic_adaptation.h"
#include "imaging/color/double_matrix.h"
#include "imaging/color/white_points.h"

// Chromaticities of the sRGB red, green and blue primaries.
const RstAdaptationPrimaries& rst_srgb_primaries();

// XYZ to linear RGB for which `white` has RGB (1, 1, 1).
RstDoubleMatrix rst_xyz_to_rgb_matrix(const RstAdaptationPrimaries& primaries, const RstXYZ& white);
// Linear sRGB to XYZ (D65): the inverse of the above for the sRGB primaries.
const RstDoubleMatrix& rst_srgb_to_xyz_matrix();
