/*
 * Builds chains of conversion nodes that take a raster from one colour type to another. The
 * dispatcher looks the source type up in a table and calls its branch, which either adds a direct
 * conversion or steps to an intermediate type and passes the new node to that type's branch.
 * Branches therefore call one another, and each detour has to lead towards a branch that handles
 * the target directly. Colour types are compared by address. A branch guards its input and commits
 * the finished node through that guard; a null result travels up unchanged.
 */
#include "imaging/color/transform_color_to.h"

#include <new>

#include "imaging/color/append_channel_max_value.h"
#include "imaging/color/ct_curves.h"
#include "imaging/color/ct_lut.h"
#include "imaging/color/extend_channel.h"
#include "imaging/color/hsl_conversion.h"
#include "imaging/color/lab_conversion.h"
#include "imaging/color/reverse_color.h"
#include "imaging/color/select_channel.h"
#include "imaging/color/srgb_matrix.h"
#include "imaging/color/transform_color.h"
#include "imaging/color/transform_color_matrix.h"
#include "imaging/color/transform_colormap_to.h"
#include "imaging/color/ycbcr_conversion.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

const char* const kPlace = "RstTransformColorTo::create()";

// Commit of a branch over the node it obtained; a failed step has reported.
RstRoot* commit(RstRoot* node, RstInputGuard& guard) {
    if (!node) {
        return nullptr;
    }
    return rst_create_end(node, guard);
}

using Branch = RstRoot* (*)(RstRoot*, const RstColorType*, const RstLabEncoding*);

// First `step` to the intermediate type, then that type's branch.
RstRoot* through(RstRoot* input, RstRoot* (*step)(RstRoot*, const RstColorType*),
                 const RstColorType* intermediate, Branch next, const RstColorType* target,
                 const RstLabEncoding* lab) {
    // The guard is on the original input, not on mid, so the commit below spans both steps. The
    // branch called for the second step opens a guard of its own on mid.
    RstInputGuard guard(input);
    RstRoot* mid = step(input, intermediate);
    if (!mid) {
        return nullptr;
    }
    return commit(next(mid, target, lab), guard);
}

// through() takes its step as a plain function pointer with two parameters and an RstRoot* result.
// This wrapper and the four after it give the creators that exact shape.
RstRoot* reverse_gray(RstRoot* input, const RstColorType* type) {
    return RstReverseGray::create(input, type);
}

RstRoot* reverse_rgb(RstRoot* input, const RstColorType* type) {
    return RstReverseRGB::create(input, type);
}

RstRoot* to_icclab(RstRoot* input, const RstColorType* type) {
    return rst_transform_rgb_to_icclab(input, type);
}

RstRoot* ycbcr_to_rgb(RstRoot* input, const RstColorType* type) {
    return RstTransformColorYCbCrToRGBByIPP::create(input, type);
}

RstRoot* hsl_to_rgb(RstRoot* input, const RstColorType* type) {
    return RstTransformColorHSLToRGB::create(input, type);
}

// Gray to L* and back through a tabulated curve on 8-bit data.
RstRoot* lstar_table(RstRoot* input, const RstColorType* target, bool to_lstar) {
    RstInputGuard guard(input);
    RstHeader h(*input);
    // Any other depth or format is refused, which also fails the longer chains that pass through
    // here: 16-bit L* to RGB stops at its first step.
    if (h.sample_format != RST_SAMPLE_UINT || h.bits != 8) {
        rst_report(RST_E_OPTION, kPlace);
        return nullptr;
    }
    using T = UIntNBit<8>;
    ColorTransformer* table = nullptr;
    // Both directions take the same curve arguments; changing them in one alone would make gray to
    // L* and back disagree.
    if (to_lstar) {
        table = new (std::nothrow) CtTablizedLUT<T, T>(CtGammaToLstar<T, T>(1, 2.2));
    } else {
        table = new (std::nothrow) CtTablizedLUT<T, T>(CtLstarToGamma<T, T>(1, 2.2));
    }
    if (!table) {
        rst_report(RST_E_NOMEM, kPlace);
        return nullptr;
    }
    return commit(RstTransformColor::create(input, table, target), guard);
}

// Folds CMYK to RGB and RGB to gray into one matrix. With gray weights r, g, b the product is gray
// = (r + g + b)(1 - K) - rC - gM - bY. For weights that sum to 1, K = 0.25 without other inks
// gives 0.75, or 0.25 when reversed.
RstDoubleMatrix cmyk_to_gray_matrix(bool reverse) {
    RstDoubleMatrix g = rst_rgb_to_gray_matrix().homogeneous();
    g.set_affine(true);
    // Reversal is applied to the gray row before the product: 1 - (rR + gG + bB + c) has the
    // weights negated and the offset 1 - c. The offset must be replaced along with the weights, or
    // the result would be -gray instead of 1 - gray.
    if (reverse) {
        for (int j = 0; j < 3; ++j) {
            g.at(0, j) = -g.at(0, j);
        }
        g.at(0, 3) = 1.0 - g.at(0, 3);
    }
    // The right-hand factor acts first on the samples: CMYK becomes RGB, then gray. The four
    // columns of g (R, G, B, 1) meet the four rows of the CMYK matrix, so the factors cannot be
    // swapped.
    g.multiply(rst_cmyk_to_rgb_matrix());
    g.set_affine(true);
    return g;
}

} // namespace

const RstDoubleMatrix& rst_rgb_to_gray_matrix() {
    // The lambda runs once, on the first call, so the sRGB matrix is fetched only when needed. The
    // returned reference stays valid until the program ends.
    static const RstDoubleMatrix m = [] {
        const RstDoubleMatrix& xyz = rst_srgb_to_xyz_matrix();
        const double row[3] = {xyz.at(1, 0), xyz.at(1, 1), xyz.at(1, 2)};
        return RstDoubleMatrix(1, 3, row, false);
    }();
    return m;
}

const RstDoubleMatrix& rst_gray_to_rgb_matrix() {
    static const double v[3] = {1.0, 1.0, 1.0};
    static const RstDoubleMatrix m(3, 1, v, false);
    return m;
}

// The rows give C = X - R, M = X - G, Y = X - B and K = 1 - X; the last row carries the constant
// 1. RGB (0.8, 0.5, 0.2) has X = 0.8 and becomes CMYK (0, 0.3, 0.6, 0.2), so at least one of C, M
// and Y is 0.
const RstDoubleMatrix& rst_rgb_max_to_cmyk_matrix() {
    // Inputs R, G, B, X (the appended maximum), 1.
    static const double v[25] = {-1, 0, 0, 1, 0, 0,  -1, 0, 1, 0, 0, 0, -1,
                                 1,  0, 0, 0, 0, -1, 1,  0, 0, 0, 0, 1};
    static const RstDoubleMatrix m(5, 5, v, true);
    return m;
}

// R = 1 - C - K, and likewise G from M and B from Y. CMYK (0, 0.3, 0.6, 0.2) gives back RGB (0.8,
// 0.5, 0.2). The matrix itself sets no lower limit: C = 0.7 with K = 0.6 yields R = -0.3.
const RstDoubleMatrix& rst_cmyk_to_rgb_matrix() {
    // Inputs C, M, Y, K, 1.
    static const double v[20] = {-1, 0, 0, -1, 1, 0, -1, 0, -1, 1, 0, 0, -1, -1, 1, 0, 0, 0, 0, 1};
    static const RstDoubleMatrix m(4, 5, v, true);
    return m;
}

RstRoot* rst_transform_rgb_to_gray(RstRoot* input, const RstColorType* target) {
    return RstTransformColorMatrix::create(input, rst_rgb_to_gray_matrix(), target);
}

RstRoot* rst_transform_gray_to_rgb(RstRoot* input, const RstColorType* target) {
    return RstTransformColorMatrix::create(input, rst_gray_to_rgb_matrix(), target);
}

RstRoot* rst_transform_cmyk_to_rgb(RstRoot* input, const RstColorType* target) {
    return RstTransformColorMatrix::create(input, rst_cmyk_to_rgb_matrix(), target);
}

RstRoot* rst_transform_rgb_to_cmyk(RstRoot* input, const RstColorType* target) {
    RstInputGuard guard(input);
    // A matrix cannot compute a maximum, so it has to be a channel before the matrix node runs;
    // the matrix reads it as its fourth input, X.
    RstRoot* with_max = RstAppendChannelMaxValue::create(input, target);
    if (!with_max) {
        return nullptr;
    }
    return commit(RstTransformColorMatrix::create(with_max, rst_rgb_max_to_cmyk_matrix(), target),
                  guard);
}

RstRoot* rst_color_from_rgb(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (target == rst_color_type_ycbcr()) {
        return commit(rst_transform_rgb_to_ycbcr(input, target), guard);
    }
    if (target == rst_color_type_hsl()) {
        return commit(RstTransformColorRGBToHSL::create(input, target), guard);
    }
    if (target == rst_color_type_gray()) {
        return commit(rst_transform_rgb_to_gray(input, target), guard);
    }
    // This detour ends because rst_color_from_gray() handles reversed gray directly. Without that
    // case its fallback would return to RGB and the two branches would call each other without
    // end.
    if (target == rst_color_type_gray_reverse()) {
        return commit(through(input, rst_transform_rgb_to_gray, rst_color_type_gray(),
                              rst_color_from_gray, target, lab),
                      guard);
    }
    if (target == rst_color_type_cmy()) {
        return commit(RstReverseRGB::create(input, target), guard);
    }
    if (target == rst_color_type_cmyk()) {
        return commit(rst_transform_rgb_to_cmyk(input, target), guard);
    }
    if (target == rst_color_type_itulab()) {
        // rst_color_from_itulab() uses the same D50 white and the same default encoding. Change
        // them together, or a round trip will shift the colours.
        const double white[3] = {rst_white_d50.x, rst_white_d50.y, rst_white_d50.z};
        return commit(RstTransformColorSRGBToITULAB::create(
                          input, lab ? lab : &rst_default_lab_encoding, white, target),
                      guard);
    }
    if (target == rst_color_type_icclab()) {
        return commit(rst_transform_rgb_to_icclab(input, target), guard);
    }
    // L* is taken as the first channel of ICC Lab. rst_color_from_icclab() must keep its direct L*
    // case, since its fallback leads back here.
    if (target == rst_color_type_lstar()) {
        return commit(
            through(input, to_icclab, rst_color_type_icclab(), rst_color_from_icclab, target, lab),
            guard);
    }
    // RGB as a target ends here too, so a branch that steps to RGB has to deal with an RGB target
    // before its detour.
    rst_report(RST_E_COLOR_UNSUPPORTED, kPlace);
    return nullptr;
}

RstRoot* rst_color_from_gray(RstRoot* input, const RstColorType* target,
                             const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (target == rst_color_type_rgb()) {
        return commit(rst_transform_gray_to_rgb(input, target), guard);
    }
    if (target == rst_color_type_gray_reverse()) {
        return commit(RstReverseGray::create(input, target), guard);
    }
    // Reversed gray is what the black channel needs, so this route avoids RGB and leaves the gray
    // in K alone.
    if (target == rst_color_type_cmyk()) {
        return commit(through(input, reverse_gray, rst_color_type_gray_reverse(),
                              rst_color_from_gray_reverse, target, lab),
                      guard);
    }
    if (target == rst_color_type_lstar()) {
        return commit(lstar_table(input, target, true), guard);
    }
    return commit(through(input, rst_transform_gray_to_rgb, rst_color_type_rgb(),
                          rst_color_from_rgb, target, lab),
                  guard);
}

RstRoot* rst_color_from_gray_reverse(RstRoot* input, const RstColorType* target,
                                     const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (target == rst_color_type_gray()) {
        return commit(RstReverseGray::create(input, target), guard);
    }
    // 3 is the position of K in C, M, Y, K order and 4 the number of channels: gray 0.3 is
    // reversed gray 0.7 and becomes K = 0.7. Keep this case direct, because rst_color_from_gray()
    // sends CMYK here and the fallback below would send it straight back.
    if (target == rst_color_type_cmyk()) {
        return commit(RstExtendChannel::create(input, 3, 4, target), guard);
    }
    return commit(
        through(input, reverse_gray, rst_color_type_gray(), rst_color_from_gray, target, lab),
        guard);
}

RstRoot* rst_color_from_lstar(RstRoot* input, const RstColorType* target,
                              const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    // The lambda captures nothing, which is what lets it convert to the function pointer through()
    // takes.
    auto to_gray = [](RstRoot* in, const RstColorType* type) {
        return lstar_table(in, type, false);
    };
    if (target == rst_color_type_gray()) {
        return commit(to_gray(input, target), guard);
    }
    return commit(through(input, to_gray, rst_color_type_gray(), rst_color_from_gray, target, lab),
                  guard);
}

RstRoot* rst_color_from_ycbcr(RstRoot* input, const RstColorType* target,
                              const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (target == rst_color_type_rgb()) {
        return commit(ycbcr_to_rgb(input, target), guard);
    }
    // Channel 0 is Y, already a gray value, so no RGB step is needed.
    if (target == rst_color_type_gray()) {
        return commit(RstSelectChannel::create(input, 0, target), guard);
    }
    return commit(
        through(input, ycbcr_to_rgb, rst_color_type_rgb(), rst_color_from_rgb, target, lab), guard);
}

RstRoot* rst_color_from_hsl(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (target == rst_color_type_rgb()) {
        return commit(hsl_to_rgb(input, target), guard);
    }
    // Detours can nest: HSL to L* runs HSL to RGB, RGB to ICC Lab, then the selection of channel
    // 0.
    return commit(through(input, hsl_to_rgb, rst_color_type_rgb(), rst_color_from_rgb, target, lab),
                  guard);
}

RstRoot* rst_color_from_cmy(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (target == rst_color_type_rgb()) {
        // The same node class serves RGB to CMY and back, because taking the complement twice
        // restores the value.
        return commit(RstReverseRGB::create(input, target), guard);
    }
    return commit(
        through(input, reverse_rgb, rst_color_type_rgb(), rst_color_from_rgb, target, lab), guard);
}

RstRoot* rst_color_from_cmyk(RstRoot* input, const RstColorType* target,
                             const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (target == rst_color_type_rgb()) {
        return commit(rst_transform_cmyk_to_rgb(input, target), guard);
    }
    // One matrix node covers both grays, so no intermediate RGB raster adds a rounding step.
    if (target == rst_color_type_gray() || target == rst_color_type_gray_reverse()) {
        RstDoubleMatrix m = cmyk_to_gray_matrix(target == rst_color_type_gray_reverse());
        if (m.empty()) {
            rst_report(RST_E_NOMEM, kPlace);
            return nullptr;
        }
        return commit(RstTransformColorMatrix::create(input, m, target), guard);
    }
    return commit(through(input, rst_transform_cmyk_to_rgb, rst_color_type_rgb(),
                          rst_color_from_rgb, target, lab),
                  guard);
}

RstRoot* rst_color_from_itulab(RstRoot* input, const RstColorType* target,
                               const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    const RstLabEncoding* encoding = lab ? lab : &rst_default_lab_encoding;
    RstLabConversionArgs args{
        *encoding, {rst_white_d50.x, rst_white_d50.y, rst_white_d50.z}, rst_color_type_rgb()};
    // through() is not used because its step has no parameter for the encoding. The grid size 17
    // is 2^4 + 1, the form the integer engine accepts. The table always leads to RGB; other
    // targets continue from there.
    RstRoot* rgb = RstTransformColorByMDLUT<UIntNBit<8>, RstTransformColorMDLUTLinear>::create(
        input, &args, 17);
    // A failed table conversion shares this exit, since commit() passes null on.
    if (!rgb || target == rst_color_type_rgb()) {
        return commit(rgb, guard);
    }
    return commit(rst_color_from_rgb(rgb, target, lab), guard);
}

RstRoot* rst_color_from_icclab(RstRoot* input, const RstColorType* target,
                               const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    auto to_rgb = [](RstRoot* in, const RstColorType* type) {
        return rst_transform_icclab_to_rgb(in, type);
    };
    if (target == rst_color_type_rgb()) {
        return commit(to_rgb(input, target), guard);
    }
    if (target == rst_color_type_lstar()) {
        return commit(RstSelectChannel::create(input, 0, target), guard);
    }
    return commit(through(input, to_rgb, rst_color_type_rgb(), rst_color_from_rgb, target, lab),
                  guard);
}

RstRoot* RstTransformColorTo::create(RstRoot* input, const RstColorType* target,
                                     const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (!input || !target || target == rst_color_type_none()) {
        rst_report(RST_E_INVALID, kPlace);
        return nullptr;
    }
    RstHeader h(*input);
    // Tested before the colormap, so a palette raster whose colours already have the target type
    // gets no extra node.
    if (h.color_type == target) {
        return rst_create_end(input, guard);
    }
    // The samples of such a raster are palette indices, and a branch's arithmetic on them would be
    // meaningless. The palette goes through this same dispatcher as a raster of its own.
    if (h.has_colormap()) {
        return commit(RstTransformColormapTo::create(input, target, lab), guard);
    }
    struct Entry {
        const RstColorType* type;
        Branch branch;
    };
    // Only the source type is looked up here; a target that no branch knows is reported further
    // down, in rst_color_from_rgb().
    const Entry branches[] = {
        {rst_color_type_gray(), rst_color_from_gray},
        {rst_color_type_gray_reverse(), rst_color_from_gray_reverse},
        {rst_color_type_lstar(), rst_color_from_lstar},
        {rst_color_type_rgb(), rst_color_from_rgb},
        {rst_color_type_cmy(), rst_color_from_cmy},
        {rst_color_type_cmyk(), rst_color_from_cmyk},
        {rst_color_type_ycbcr(), rst_color_from_ycbcr},
        {rst_color_type_hsl(), rst_color_from_hsl},
        {rst_color_type_itulab(), rst_color_from_itulab},
        {rst_color_type_icclab(), rst_color_from_icclab},
    };
    for (const Entry& e : branches) {
        if (h.color_type == e.type) {
            return commit(e.branch(input, target, lab), guard);
        }
    }
    rst_report(RST_E_COLOR_UNSUPPORTED, kPlace);
    return nullptr;
}

RstRoot* RstTransformColorTo::create(RstRoot* input, const RstColorType* target) {
    return create(input, target, &rst_default_lab_encoding);
}
