// The colour matrix node and the factories of the matrix transformers.
#pragma once

#include "imaging/color/color_transformer.h"
#include "imaging/color/double_matrix.h"
#include "imaging/color/transform_color.h"

class RstTransformColorMatrix : public RstTransformColor {
public:
    // The input itself for an exact identity matrix; null after a report
    // (-2 no input or channel count not matching, -3 1-bit input, -50 from
    // the factory).
    static RstRoot* create(RstRoot* input, const RstDoubleMatrix& matrix,
                           const RstColorType* color_type);
    // Input and output of the same depth (8 or 16 bits); null after -50.
    static ColorTransformer* create_transformer(const ColorOutputAttributes& attributes,
                                                const RstDoubleMatrix& matrix);
    // Output always 8 bits.
    static ColorTransformer* create_transformer_to_8bit(const ColorOutputAttributes& attributes,
                                                        const RstDoubleMatrix& matrix);

    RstTransformColorMatrix(RstRoot* input, const RstDoubleMatrix& matrix,
                            const RstColorType* color_type);
};

// Not affine, and every coefficient and every row sum within 0..1.
bool is_reducing_matrix(const RstDoubleMatrix& matrix);
