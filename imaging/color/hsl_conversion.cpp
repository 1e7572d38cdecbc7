/*
 * Converts interleaved three-channel pixels between RGB and HSL with integers alone, and wraps
 * both directions as pipeline nodes. Each create() checks the input through create_node(), and the
 * node's constructor then picks the 8 or 16-bit transformer through make(). The two transforms
 * share one scale: M is full scale for a sample and U = M + 1 is a full turn of hue.
 */
#include "imaging/color/hsl_conversion.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

template <class T> void CtRGBToHSL<T>::transform(InPtr in, OutPtr out, uint32_t n) {
    using S = typename Base::OutTraits::stored_type;
    constexpr int64_t M = T::max_value;
    constexpr int64_t U = M + 1;
    for (uint32_t p = 0; p < n; ++p, in += 3, out += 3) {
        // 64 bits are needed for 16-bit samples: the hue numerator reaches about 6 * 65536 *
        // 65535, far past 32 bits.
        int64_t r = in[0], g = in[1], b = in[2];
        int64_t mx, mn;
        int which; // 0 red, 1 green, 2 blue
        // Ties go to red, then green, without changing the hue: for r = g > b the red and green
        // formulas both give d * U + 3 * d.
        if (r >= g && r >= b) {
            mx = r;
            which = 0;
        } else if (g >= b) {
            mx = g;
            which = 1;
        } else {
            mx = b;
            which = 2;
        }
        mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
        int64_t d = mx - mn, s = mx + mn;
        // Greys keep these values; the divisions below need d != 0.
        int64_t h = 0, sat = 0, l = mx;
        if (d != 0) {
            int64_t num;
            if (which == 0) {
                // The hue is num / (6 * d), and the 3 * d in each numerator is half the divisor,
                // for rounding to nearest. For g < b a full turn of 6 * U * d keeps the numerator
                // positive. Example in 8 bits: (255, 128, 0) gives 128 * 256 + 765 = 33533,
                // divided by 1530 is hue 21.
                num = g >= b ? (g - b) * U + 3 * d : (g - b) * U + (6 * U + 3) * d;
            } else if (which == 1) {
                num = (b - r) * U + (2 * U + 3) * d;
            } else {
                num = (r - g) * U + (4 * U + 3) * d;
            }
            h = num / (6 * d);
            if (h > M) {
                h = 0; // a hue that rounds to a full turn wraps
            }
            // Neither divisor can be 0 here: s >= d > 0, and s = 2 * M would need both extremes at
            // M, which means d = 0.
            if (s <= M) {
                sat = (d * M + s / 2) / s;
            } else {
                int64_t t = 2 * M - s;
                sat = (d * M + t / 2) / t;
            }
            // This equals (s + 1) / 2, the mean of the extremes with halves rounded up: s = 255
            // gives 128.
            l = ((s + 1) * M) / (2 * M);
        }
        out[0] = S(h);
        out[1] = S(sat);
        out[2] = S(l);
    }
}

template <class T> void CtHSLToRGB<T>::transform(InPtr in, OutPtr out, uint32_t n) {
    using S = typename Base::OutTraits::stored_type;
    constexpr int64_t M = T::max_value;
    constexpr int64_t U = M + 1;
    auto clip = [](int64_t v) { return S(v < 0 ? 0 : (v > M ? M : v)); };
    for (uint32_t p = 0; p < n; ++p, in += 3, out += 3) {
        int64_t h = in[0], s = in[1], l = in[2];
        if (s == 0) {
            out[0] = out[1] = out[2] = S(l);
            continue;
        }
        int64_t mx, mn;
        // Recovers the extremes from lightness and saturation: l * (1 + s) and l * (1 - s) in the
        // lower half, l + s - l * s and its mirror in the upper half, all scaled by M.
        if (2 * l <= M) {
            mx = ((s + M) * l + (M - 1) / 2) / M;
            mn = ((M - s) * l + (M - 1) / 2) / M;
        } else {
            mx = ((M - s) * l + M * s + (M - 1) / 2) / M;
            mn = (M * l - (M - l) * s + (M - 1) / 2) / M;
        }
        // Height above mn at position x of a sector, with x running 0..U. As l lies midway between
        // the extremes, 2 * (l - mn) is their distance.
        auto q = [&](int64_t x) { return (2 * (l - mn) * x + U / 2) / U; };
        int64_t h6 = 6 * h;
        int64_t r, g, b;
        // h <= M keeps the sector in 0..5, so the default case is sector 5. Even sectors ramp up
        // from their start, odd ones down towards their end. Example in 8 bits: (85, 255, 128) has
        // h6 = 510, sector 1, mx = 255 and mn = 1; q(2) = 2 gives (3, 255, 1), nearly pure green.
        switch (h6 / U) {
        case 0:
            r = mx, g = mn + q(h6), b = mn;
            break;
        case 1:
            r = mn + q(2 * U - h6), g = mx, b = mn;
            break;
        case 2:
            r = mn, g = mx, b = mn + q(h6 - 2 * U);
            break;
        case 3:
            r = mn, g = mn + q(4 * U - h6), b = mx;
            break;
        case 4:
            r = mn + q(h6 - 4 * U), g = mn, b = mx;
            break;
        default:
            r = mx, g = mn, b = mn + q(6 * U - h6);
            break;
        }
        out[0] = clip(r);
        out[1] = clip(g);
        out[2] = clip(b);
    }
}

// The transform bodies are defined here and not in the header, so a further sample type needs its
// own instantiation in this list.
template class CtRGBToHSL<UIntNBit<8>>;
template class CtRGBToHSL<UIntNBit<16>>;
template class CtHSLToRGB<UIntNBit<8>>;
template class CtHSLToRGB<UIntNBit<16>>;

namespace {

template <template <class> class C>
ColorTransformer* make(const RstColorAttributes& a, const char* place) {
    if (a.output_sample_format() == 0 && a.output_bits() == 8) {
        return new (std::nothrow) C<UIntNBit<8>>();
    }
    if (a.output_sample_format() == 0 && a.output_bits() == 16) {
        return new (std::nothrow) C<UIntNBit<16>>();
    }
    rst_report(RST_E_OPTION, place);
    return nullptr;
}

template <class Node>
RstRoot* create_node(RstRoot* input, const RstColorType* type, const char* place) {
    RstInputGuard guard(input);
    // The null test must come first, as RstHeader reads through the pointer. The node constructors
    // dereference the input too and rely on this check.
    if (!input || RstHeader(*input).samples != 3) {
        rst_report(input ? RST_E_HEADER : RST_E_INVALID, place);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Node(input, type), guard);
}

} // namespace

ColorTransformer* RstTransformColorRGBToHSL::create_color_transformer(const RstColorAttributes& a) {
    return make<CtRGBToHSL>(a, "RstTransformColorRGBToHSL::create_color_transformer()");
}

ColorTransformer* RstTransformColorHSLToRGB::create_color_transformer(const RstColorAttributes& a) {
    return make<CtHSLToRGB>(a, "RstTransformColorHSLToRGB::create_color_transformer()");
}

RstTransformColorRGBToHSL::RstTransformColorRGBToHSL(RstRoot* input, const RstColorType* type)
    : RstTransformColor(input, create_color_transformer(RstColorAttributes(*input)), type) {}

RstTransformColorHSLToRGB::RstTransformColorHSLToRGB(RstRoot* input, const RstColorType* type)
    : RstTransformColor(input, create_color_transformer(RstColorAttributes(*input)), type) {}

RstRoot* RstTransformColorRGBToHSL::create(RstRoot* input, const RstColorType* type) {
    return create_node<RstTransformColorRGBToHSL>(input, type,
                                                  "RstTransformColorRGBToHSL::create()");
}

RstRoot* RstTransformColorHSLToRGB::create(RstRoot* input, const RstColorType* type) {
    return create_node<RstTransformColorHSLToRGB>(input, type,
                                                  "RstTransformColorHSLToRGB::create()");
}
