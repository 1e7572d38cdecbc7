// YCbCr to RGB with SSSE3, for processors without AVX2: sixteen pixels a
// step, four to a vector with each pixel in a 32-bit lane, the byte moves
// of the AVX2 form at half the width. Without fused multiply-adds each
// offset is a product plus the bias, each rounded, then converted to the
// nearest integer; the same bias makes that exact too for every Cb and Cr
// (the kernel tests try them all).
#include "imaging/color/ycbcr_rgb_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

#include "imaging/color/simd/ycbcr_rgb_masks.h"

namespace {

#define RST_SSSE3 __attribute__((target("ssse3")))

using rst_ycbcr_simd::kBias;
using rst_ycbcr_simd::kMasks;

RST_SSSE3 inline __m128i mask(const std::array<uint8_t, 16>& m) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m.data()));
}

RST_SSSE3 inline __m128i offset(__m128 c, float k, __m128 bias) {
    return _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(k)), bias));
}

// The offsets added to Y of four pixels' Cb and Cr (less 128).
struct Offsets4 {
    __m128i r, g, b;
};

RST_SSSE3 inline Offsets4 offsets4(__m128 cb, __m128 cr) {
    const __m128 bias = _mm_set1_ps(kBias);
    const __m128 g = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(cb, _mm_set1_ps(-0.34414f)), _mm_mul_ps(cr, _mm_set1_ps(-0.71414f))),
        bias);
    return {offset(cr, 1.402f, bias), _mm_cvtps_epi32(g), offset(cb, 1.772f, bias)};
}

// Four pixels (Y as it is) and their offsets to the twelve bytes of their
// RGB at the vector's start.
RST_SSSE3 inline __m128i rgb4(__m128i y, const Offsets4& o) {
    const __m128i r = _mm_add_epi32(y, o.r);
    const __m128i g = _mm_add_epi32(y, o.g);
    const __m128i b = _mm_add_epi32(y, o.b);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r, g), _mm_packs_epi32(b, b));
    return _mm_shuffle_epi8(bytes, mask(kMasks.gather));
}

RST_SSSE3 inline __m128i rgb4(__m128i y, __m128 cb, __m128 cr) {
    return rgb4(y, offsets4(cb, cr));
}

// Lanes 0 and 1 of `o` (or 2 and 3) twice each, for two pairs of pixels.
template <int Selector> RST_SSSE3 inline Offsets4 pairs(const Offsets4& o) {
    return {_mm_shuffle_epi32(o.r, Selector), _mm_shuffle_epi32(o.g, Selector),
            _mm_shuffle_epi32(o.b, Selector)};
}
constexpr int kLowPairs = 0x50;  // lanes 0, 0, 1, 1
constexpr int kHighPairs = 0xFA; // lanes 2, 2, 3, 3

// Four pixels in their lanes as Y, 0, Cb, Cr to RGB.
RST_SSSE3 inline __m128i rgb4_from_lanes(__m128i v) {
    const __m128i s = _mm_xor_si128(v, _mm_set1_epi32(int(0x80800000u)));
    const __m128 cr = _mm_cvtepi32_ps(_mm_srai_epi32(s, 24));
    const __m128 cb = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(s, 8), 24));
    return rgb4(_mm_and_si128(v, _mm_set1_epi32(0xFF)), cb, cr);
}

// Four groups of twelve bytes as the 48 bytes at `to`.
RST_SSSE3 inline void store16(__m128i q0, __m128i q1, __m128i q2, __m128i q3, uint8_t* to) {
    __m128i* out = reinterpret_cast<__m128i*>(to);
    _mm_storeu_si128(out, _mm_or_si128(q0, _mm_slli_si128(q1, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)));
}

// Four samples of a plane as 32-bit lanes.
RST_SSSE3 inline __m128i widen4(const uint8_t* p) {
    int32_t word;
    __builtin_memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}

RST_SSSE3 inline __m128 centred4(const uint8_t* p) {
    return _mm_cvtepi32_ps(_mm_sub_epi32(widen4(p), _mm_set1_epi32(128)));
}

RST_SSSE3 inline __m128i planar4(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
    return rgb4(widen4(y), centred4(cb), centred4(cr));
}

} // namespace

RST_SSSE3 void rst_ycbcr_interleaved_to_rgb_ssse3(const uint8_t* ycc, uint8_t* rgb, size_t pixels) {
    const __m128i spread = mask(kMasks.spread);
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        // Exactly the 48 bytes of the sixteen pixels are read, all before any
        // is written: in place is safe.
        const __m128i* in = reinterpret_cast<const __m128i*>(ycc + 3 * i);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        store16(rgb4_from_lanes(_mm_shuffle_epi8(a, spread)),
                rgb4_from_lanes(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread)),
                rgb4_from_lanes(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread)),
                rgb4_from_lanes(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread)), rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_interleaved_to_rgb_portable(ycc + 3 * i, rgb + 3 * i, pixels - i);
    }
}

RST_SSSE3 void rst_ycbcr_to_rgb_ssse3(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                      uint8_t* rgb, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        store16(planar4(y + i, cb + i, cr + i), planar4(y + i + 4, cb + i + 4, cr + i + 4),
                planar4(y + i + 8, cb + i + 8, cr + i + 8),
                planar4(y + i + 12, cb + i + 12, cr + i + 12), rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_to_rgb_portable(y + i, cb + i, cr + i, rgb + 3 * i, pixels - i);
    }
}

RST_SSSE3 void rst_ycbcr_h2_to_rgb_ssse3(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                         uint8_t* rgb, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        // Eight chroma samples serve sixteen pixels.
        const size_t c = i / 2;
        const Offsets4 a = offsets4(centred4(cb + c), centred4(cr + c));
        const Offsets4 b = offsets4(centred4(cb + c + 4), centred4(cr + c + 4));
        store16(rgb4(widen4(y + i), pairs<kLowPairs>(a)),
                rgb4(widen4(y + i + 4), pairs<kHighPairs>(a)),
                rgb4(widen4(y + i + 8), pairs<kLowPairs>(b)),
                rgb4(widen4(y + i + 12), pairs<kHighPairs>(b)), rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_h2_to_rgb_portable(y + i, cb + i / 2, cr + i / 2, rgb + 3 * i, pixels - i);
    }
}

#endif
