// sRGB to 8-bit CIE L*a*b* (ITU or ICC encoding) and back, and the iLab form
// whose L* channel is inverted.
//
// sRGB to L*a*b* is a chain of four transformers: a 2.2 power curve, a 3x3
// matrix to XYZ adapted to the Lab white and divided by it, the CIE
// companding function, and an affine matrix that forms and encodes L*, a*,
// b*. The chain runs at 16 bits and only its last step narrows to 8 bits.
// L*a*b* to sRGB is the inverse chain; for ITU L*a*b* input it is evaluated
// once on a lattice that then drives a multi-dimensional table.
#pragma once

#include "imaging/color/color_transformer.h"
#include "imaging/color/double_matrix.h"
#include "imaging/color/lab_encoding.h"
#include "imaging/color/transform_color.h"
#include "imaging/color/transform_color_mdlut_linear.h"
#include "imaging/color/white_points.h"

// (f(X/Xw), f(Y/Yw), f(Z/Zw), 1) to (L*/100, a*/100, b*/100, 1).
const RstDoubleMatrix& rst_lab_from_f_matrix();
// (L*/100, a*/100, b*/100, 1) to samples normalised to 0..1 (affine).
RstDoubleMatrix rst_lab_encode_matrix(const RstLabEncoding& encoding);
// Linear sRGB to XYZ adapted to `white` and divided by it.
RstDoubleMatrix rst_srgb_to_white_relative_matrix(const double white[3]);

CtTransformerList rst_srgb_to_lab_transformers(const ColorOutputAttributes& attributes,
                                               const RstLabEncoding& encoding,
                                               const double white[3]);
// Empty when an inverse cannot be made.
CtTransformerList rst_lab_to_srgb_transformers(const ColorOutputAttributes& attributes,
                                               const RstLabEncoding& encoding,
                                               const double white[3]);
// The inverses, last element first; the code of the first failure (the list
// then holds the inverses made before it), else 0.
CtTransformerList rst_make_inverse_list(const CtTransformerList& list, int* code);

class RstTransformColorSRGBToITULAB : public RstTransformColor {
public:
    // 3-channel 8- or 16-bit RGB to 8-bit L*a*b* of the given encoding.
    static RstRoot* create(RstRoot* input, const RstLabEncoding* encoding, const double white[3],
                           const RstColorType* type);
    using RstTransformColor::RstTransformColor;
};

class RstTransformColorITULABToSRGB : public RstTransformColor {
public:
    // 8-bit 3-channel L*a*b* to 8-bit RGB; other depths -3 (the inverse chain
    // begins with the 8-bit step of the forward chain).
    static RstRoot* create(RstRoot* input, const RstLabEncoding* encoding, const double white[3],
                           const RstColorType* type);
    using RstTransformColor::RstTransformColor;
};

RstRoot* rst_transform_srgb_to_icclab(RstRoot* input, const double white[3],
                                      const RstColorType* type);
RstRoot* rst_transform_icclab_to_srgb(RstRoot* input, const double white[3],
                                      const RstColorType* type);
RstRoot* rst_transform_rgb_to_icclab(RstRoot* input, const RstColorType* type);
RstRoot* rst_transform_icclab_to_rgb(RstRoot* input, const RstColorType* type);

struct RstLabConversionArgs {
    RstLabEncoding encoding;
    double white[3];
    const RstColorType* type;
};

// L*a*b* to sRGB through a table of n^3 lattice points (n >= 2; the lattice
// divides by n - 1) and tetrahedral interpolation.
template <class T, class MDLUT> class RstTransformColorByMDLUT {
public:
    static RstRoot* create(RstRoot* input, const RstLabConversionArgs* args, unsigned n);
};

// The L* channel of 8-bit 3-sample L*a*b* inverted (255 - L*), a* and b* kept.
class RstConvertLabToiLab : public RstProcess {
public:
    static RstRoot* create(RstRoot* input);
    explicit RstConvertLabToiLab(RstRoot* input);

    using RstRoot::end;
    void header(RstHeader& header) const override { input()->header(header); }
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return line_bytes_; }

private:
    int line_bytes_;
};
