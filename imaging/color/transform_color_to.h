// The colour conversion dispatcher: converts a raster of any supported
// colour type into another, through RGB (or, from reversed gray and L*,
// through gray) where no direct conversion exists.
#pragma once

#include "imaging/color/double_matrix.h"
#include "imaging/color/lab_encoding.h"
#include "imaging/core/node.h"

class RstTransformColorTo {
public:
    // The last node of the conversion chain, the input itself when it already
    // has the target type, or null after a report (-2 no input or no target,
    // -304 a colour type no branch knows). The encoding is used only by the
    // ITU L*a*b* conversions.
    static RstRoot* create(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab);
    static RstRoot* create(RstRoot* input, const RstColorType* target);
};

// One branch per source colour type.
RstRoot* rst_color_from_rgb(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab);
RstRoot* rst_color_from_gray(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab);
RstRoot* rst_color_from_gray_reverse(RstRoot* input, const RstColorType* target,
                                     const RstLabEncoding* lab);
RstRoot* rst_color_from_lstar(RstRoot* input, const RstColorType* target,
                              const RstLabEncoding* lab);
RstRoot* rst_color_from_ycbcr(RstRoot* input, const RstColorType* target,
                              const RstLabEncoding* lab);
RstRoot* rst_color_from_hsl(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab);
RstRoot* rst_color_from_cmy(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab);
RstRoot* rst_color_from_cmyk(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab);
RstRoot* rst_color_from_itulab(RstRoot* input, const RstColorType* target,
                               const RstLabEncoding* lab);
RstRoot* rst_color_from_icclab(RstRoot* input, const RstColorType* target,
                               const RstLabEncoding* lab);

// The matrix steps of the gray, RGB and CMYK conversions.
RstRoot* rst_transform_rgb_to_gray(RstRoot* input, const RstColorType* target);
RstRoot* rst_transform_gray_to_rgb(RstRoot* input, const RstColorType* target);
RstRoot* rst_transform_cmyk_to_rgb(RstRoot* input, const RstColorType* target);
RstRoot* rst_transform_rgb_to_cmyk(RstRoot* input, const RstColorType* target);

// gray = Y row of the sRGB to XYZ matrix (1 x 3, linear).
const RstDoubleMatrix& rst_rgb_to_gray_matrix();
const RstDoubleMatrix& rst_gray_to_rgb_matrix();
const RstDoubleMatrix& rst_rgb_max_to_cmyk_matrix();
const RstDoubleMatrix& rst_cmyk_to_rgb_matrix();
