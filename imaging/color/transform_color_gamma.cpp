/*
 * Builds curve transformers as lookup tables: a curve object is set up on the stack for the right
 * channel count and depth, and a table made from it is returned for the caller to own. The
 * attributes describe the data that will arrive, so their output side sets the curve's input side.
 */
#include "imaging/color/transform_color_gamma.h"

#include <new>

#include "imaging/color/ct_curves.h"
#include "imaging/color/ct_lut.h"
#include "imaging/core/status.h"

// The result is 16-bit for both input depths, so a following step must expect 16 bits even after
// 8-bit data. A null without a report means that the allocation failed.
ColorTransformer* RstTransformColorGamma::create(const ColorOutputAttributes& a, double gamma) {
    const int m = a.output_channels();
    if (a.output_sample_format() == 0 && a.output_bits() == 8) {
        CtGamma<UIntNBit<8>, UIntNBit<16>> curve(m, gamma);
        return new (std::nothrow) CtTablizedLUT<UIntNBit<8>, UIntNBit<16>>(curve);
    }
    if (a.output_sample_format() == 0 && a.output_bits() == 16) {
        CtGamma<UIntNBit<16>, UIntNBit<16>> curve(m, gamma);
        return new (std::nothrow) CtTablizedLUT<UIntNBit<16>, UIntNBit<16>>(curve);
    }
    rst_report(RST_E_OPTION, "RstTransformColorGamma::create()");
    return nullptr;
}

namespace {

// N is a compile-time depth, so create() below maps the runtime bit count to it. Input and output
// share that depth.
template <int N> ColorTransformer* lightness(int m, bool to_brightness) {
    using T = UIntNBit<N>;
    if (to_brightness) {
        CtLightnessToBrightness<T, T> curve(m);
        return new (std::nothrow) CtTablizedLUT<T, T>(curve);
    }
    CtBrightnessToLightness<T, T> curve(m);
    return new (std::nothrow) CtTablizedLUT<T, T>(curve);
}

} // namespace

ColorTransformer* RstTransformColorLightness::create(const ColorOutputAttributes& a,
                                                     bool to_brightness) {
    if (a.output_sample_format() == 0 && a.output_bits() == 8) {
        return lightness<8>(a.output_channels(), to_brightness);
    }
    if (a.output_sample_format() == 0 && a.output_bits() == 16) {
        return lightness<16>(a.output_channels(), to_brightness);
    }
    rst_report(RST_E_OPTION, "RstTransformColorLightness::create()");
    return nullptr;
}
