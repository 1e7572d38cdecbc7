// RGB to HSL and back in exact integer arithmetic. Hue runs 0..U-1 over a
// full turn (U = 256 or 65536: 0 red, U/3 green, 2U/3 blue); saturation and
// lightness 0..M (M = 255 or 65535). H, S, L are channels 0, 1, 2.
#pragma once

#include "imaging/color/color_attributes.h"
#include "imaging/color/color_transformer.h"
#include "imaging/color/transform_color.h"

template <class T> class CtHSLToRGB;

template <class T> class CtRGBToHSL : public CtColorTransformerMToN<T, T> {
public:
    using Base = CtColorTransformerMToN<T, T>;
    using typename Base::InPtr;
    using typename Base::OutPtr;
    CtRGBToHSL() : Base(3, 3) {}
    bool is_valid() const override { return true; }
    CtInverseResult make_inverse() const override { return {new CtHSLToRGB<T>(), 0}; }
    ColorTransformer* clone() const override { return new CtRGBToHSL(); }
    void transform(InPtr in, OutPtr out, uint32_t n) override;
};

template <class T> class CtHSLToRGB : public CtColorTransformerMToN<T, T> {
public:
    using Base = CtColorTransformerMToN<T, T>;
    using typename Base::InPtr;
    using typename Base::OutPtr;
    CtHSLToRGB() : Base(3, 3) {}
    bool is_valid() const override { return true; }
    CtInverseResult make_inverse() const override { return {new CtRGBToHSL<T>(), 0}; }
    ColorTransformer* clone() const override { return new CtHSLToRGB(); }
    void transform(InPtr in, OutPtr out, uint32_t n) override;
};

class RstTransformColorRGBToHSL : public RstTransformColor {
public:
    static RstRoot* create(RstRoot* input, const RstColorType* type);
    // 8 or 16-bit unsigned samples; null after -50.
    static ColorTransformer* create_color_transformer(const RstColorAttributes& attributes);
    RstTransformColorRGBToHSL(RstRoot* input, const RstColorType* type);
};

class RstTransformColorHSLToRGB : public RstTransformColor {
public:
    static RstRoot* create(RstRoot* input, const RstColorType* type);
    static ColorTransformer* create_color_transformer(const RstColorAttributes& attributes);
    RstTransformColorHSLToRGB(RstRoot* input, const RstColorType* type);
};
