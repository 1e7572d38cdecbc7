// YCbCr to RGB with AVX2 and FMA, sixteen pixels a step, eight to a vector
// with each pixel in a 32-bit lane. Each offset is the exact decimal
// quotient the tables hold, floor((a * c + h) / d), rounded half up from the
// exact coefficients. Here it is c * a/d plus a little, fused, converted to
// the nearest integer (the processor's default rounding, which nothing in
// the library changes): for every Cb and Cr that gives the tables' value
// (the kernel tests try them all), at a fraction of a division's cost.
//
// The byte moves are few because they are what limits this loop: one
// shuffle spreads four interleaved pixels into their lanes, the saturating
// packs clip and gather the three channels, one shuffle puts them back in
// pixel order, and dword permutes close the gaps between the lanes.
#include "imaging/color/ycbcr_rgb_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

#include "imaging/color/simd/ycbcr_rgb_masks.h"

namespace {

#define RST_AVX2_FMA __attribute__((target("avx2,fma")))

using rst_ycbcr_simd::kBias;
using rst_ycbcr_simd::kMasks;

// The same byte moves in both 128-bit lanes.
RST_AVX2_FMA inline __m256i mask(const std::array<uint8_t, 16>& m) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m.data())));
}

RST_AVX2_FMA inline __m256i offset(__m256 c, float k, __m256 bias) {
    return _mm256_cvtps_epi32(_mm256_fmadd_ps(c, _mm256_set1_ps(k), bias));
}

// The offsets added to Y of eight pixels' Cb and Cr (less 128).
struct Offsets8 {
    __m256i r, g, b;
};

RST_AVX2_FMA inline Offsets8 offsets8(__m256 cb, __m256 cr) {
    const __m256 bias = _mm256_set1_ps(kBias);
    const __m256 g = _mm256_fmadd_ps(cb, _mm256_set1_ps(-0.34414f),
                                     _mm256_fmadd_ps(cr, _mm256_set1_ps(-0.71414f), bias));
    return {offset(cr, 1.402f, bias), _mm256_cvtps_epi32(g), offset(cb, 1.772f, bias)};
}

// Eight pixels (Y as it is) and their offsets to RGB: the twelve bytes of
// pixels 0-3 start the low 128-bit lane, those of 4-7 the high one.
RST_AVX2_FMA inline __m256i rgb8(__m256i y, const Offsets8& o) {
    const __m256i r = _mm256_add_epi32(y, o.r);
    const __m256i g = _mm256_add_epi32(y, o.g);
    const __m256i b = _mm256_add_epi32(y, o.b);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, b));
    return _mm256_shuffle_epi8(bytes, mask(kMasks.gather));
}

RST_AVX2_FMA inline __m256i rgb8(__m256i y, __m256 cb, __m256 cr) {
    return rgb8(y, offsets8(cb, cr));
}

// Eight pixels in their lanes as Y, 0, Cb, Cr to RGB.
RST_AVX2_FMA inline __m256i rgb8_from_lanes(__m256i v) {
    // Cb and Cr less 128 as signed bytes at the lane's top, then shifted down
    // with their signs.
    const __m256i s = _mm256_xor_si256(v, _mm256_set1_epi32(int(0x80800000u)));
    const __m256 cr = _mm256_cvtepi32_ps(_mm256_srai_epi32(s, 24));
    const __m256 cb = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(s, 8), 24));
    return rgb8(_mm256_and_si256(v, _mm256_set1_epi32(0xFF)), cb, cr);
}

RST_AVX2_FMA inline __m256i dwords(int a, int b, int c, int d, int e, int f, int g, int h) {
    return _mm256_setr_epi32(a, b, c, d, e, f, g, h);
}

// Pixels 0-7 (lo) and 8-15 (hi), twelve bytes at the start of each lane, as
// the 48 bytes at `to`, with nothing written past them.
RST_AVX2_FMA inline void store16(__m256i lo, __m256i hi, uint8_t* to) {
    const __m256i first =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, dwords(0, 1, 2, 4, 5, 6, 0, 0)),
                           _mm256_permutevar8x32_epi32(hi, dwords(0, 0, 0, 0, 0, 0, 0, 1)), 0xC0);
    const __m256i second = _mm256_permutevar8x32_epi32(hi, dwords(2, 4, 5, 6, 0, 0, 0, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm256_castsi256_si128(second));
}

// Eight samples of a plane as 32-bit lanes.
RST_AVX2_FMA inline __m256i widen8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

RST_AVX2_FMA inline __m256 centred8(const uint8_t* p) {
    return _mm256_cvtepi32_ps(_mm256_sub_epi32(widen8(p), _mm256_set1_epi32(128)));
}

// Each of four lanes' offsets twice, for a pair of pixels: lanes 0-3 of
// `o`, or 4-7 with `high`.
RST_AVX2_FMA inline Offsets8 pairs(const Offsets8& o, bool high) {
    const __m256i at = high ? dwords(4, 4, 5, 5, 6, 6, 7, 7) : dwords(0, 0, 1, 1, 2, 2, 3, 3);
    return {_mm256_permutevar8x32_epi32(o.r, at), _mm256_permutevar8x32_epi32(o.g, at),
            _mm256_permutevar8x32_epi32(o.b, at)};
}

} // namespace

RST_AVX2_FMA void rst_ycbcr_interleaved_to_rgb_avx2(const uint8_t* ycc, uint8_t* rgb,
                                                    size_t pixels) {
    const __m256i spread = mask(kMasks.spread);
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        // Exactly the 48 bytes of the sixteen pixels are read, all before any
        // is written: in place is safe. Pixels 0-3 and 4-7 go to the two
        // lanes of one vector, 8-11 and 12-15 to those of the other.
        const uint8_t* p = ycc + 3 * i;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
        const __m256i lo = _mm256_shuffle_epi8(
            _mm256_permutevar8x32_epi32(a, dwords(0, 1, 2, 0, 3, 4, 5, 0)), spread);
        const __m256i hi = _mm256_shuffle_epi8(
            _mm256_permutevar8x32_epi32(b, dwords(2, 3, 4, 0, 5, 6, 7, 0)), spread);
        store16(rgb8_from_lanes(lo), rgb8_from_lanes(hi), rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_interleaved_to_rgb_portable(ycc + 3 * i, rgb + 3 * i, pixels - i);
    }
}

RST_AVX2_FMA void rst_ycbcr_to_rgb_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                        uint8_t* rgb, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m256i lo = rgb8(widen8(y + i), centred8(cb + i), centred8(cr + i));
        const __m256i hi = rgb8(widen8(y + i + 8), centred8(cb + i + 8), centred8(cr + i + 8));
        store16(lo, hi, rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_to_rgb_portable(y + i, cb + i, cr + i, rgb + 3 * i, pixels - i);
    }
}

RST_AVX2_FMA void rst_ycbcr_h2_to_rgb_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                           uint8_t* rgb, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        // Eight chroma samples serve sixteen pixels.
        const Offsets8 o = offsets8(centred8(cb + i / 2), centred8(cr + i / 2));
        store16(rgb8(widen8(y + i), pairs(o, false)), rgb8(widen8(y + i + 8), pairs(o, true)),
                rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_h2_to_rgb_portable(y + i, cb + i / 2, cr + i / 2, rgb + 3 * i, pixels - i);
    }
}

#endif
