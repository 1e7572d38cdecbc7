// YCbCr to RGB with SSSE3, for processors without AVX2: sixteen pixels a
// step, four to a vector with each pixel in a 32-bit lane, the byte moves
// of the AVX2 form at half the width. Without fused multiply-adds each
// offset is a product plus the bias, each rounded, then converted to the
// nearest integer; the same bias makes that exact too for every Cb and Cr
// (the kernel tests try them all). Chroma at half width takes the AVX2
// form's byte moves at half the width too.
#include "imaging/color/ycbcr_rgb_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

#include "imaging/color/simd/ycbcr_rgb_masks.h"

namespace {

#define RST_SSSE3 __attribute__((target("ssse3")))

using rst_ycbcr_simd::ask_ahead;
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

// Half a group's offsets (sixteen pixels): for R, G and B the bytes of
// their positive and negative parts.
struct HalfParts {
    __m128i v[6];
};

// One channel's offsets of eight chroma samples (0-3 in `a`, 4-7 in `b`) as
// the bytes of their positive and negative parts for sixteen pixels, each
// sample's twice.
RST_SSSE3 inline void channel_parts(__m128i a, __m128i b, __m128i* positive, __m128i* negative) {
    // The unsigned pack clips the negatives to 0: bytes 0-7 are the
    // positive parts, 8-15 those of the negations.
    const __m128i o = _mm_packs_epi32(a, b);
    const __m128i parts = _mm_packus_epi16(o, _mm_sub_epi16(_mm_setzero_si128(), o));
    *positive =
        _mm_shuffle_epi8(parts, _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
    *negative = _mm_shuffle_epi8(
        parts, _mm_setr_epi8(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15));
}

RST_SSSE3 inline HalfParts half_parts(const uint8_t* cb, const uint8_t* cr) {
    const Offsets4 a = offsets4(centred4(cb), centred4(cr));
    const Offsets4 b = offsets4(centred4(cb + 4), centred4(cr + 4));
    HalfParts p;
    channel_parts(a.r, b.r, &p.v[0], &p.v[1]);
    channel_parts(a.g, b.g, &p.v[2], &p.v[3]);
    channel_parts(a.b, b.b, &p.v[4], &p.v[5]);
    return p;
}

// Half a group's parts from where they lie in the group at `from` (the
// parts of one channel 32 bytes apart, the channels 64).
RST_SSSE3 inline HalfParts load_half(const uint8_t* from) {
    HalfParts p;
    for (int k = 0; k < 6; ++k) {
        p.v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32 * k));
    }
    return p;
}

RST_SSSE3 inline void store_half(const HalfParts& p, uint8_t* to) {
    for (int k = 0; k < 6; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32 * k), p.v[k]);
    }
}

// Sixteen pixels of Y and their offsets to the 48 bytes of their RGB at
// `to`.
RST_SSSE3 inline void rgb16(const uint8_t* y, const HalfParts& p, uint8_t* to) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = _mm_subs_epu8(_mm_adds_epu8(v, p.v[2 * k]), p.v[2 * k + 1]);
    }
    __m128i* out = reinterpret_cast<__m128i*>(to);
    for (size_t k = 0; k < 3; ++k) {
        _mm_storeu_si128(
            out + k,
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c[0], mask(kMasks.interleave[3 * k])),
                                      _mm_shuffle_epi8(c[1], mask(kMasks.interleave[3 * k + 1]))),
                         _mm_shuffle_epi8(c[2], mask(kMasks.interleave[3 * k + 2]))));
    }
}

} // namespace

RST_SSSE3 void rst_ycbcr_h2_to_rgb_ssse3(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                         uint8_t* rgb, size_t pixels, uint8_t* offsets) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        ask_ahead(rgb + 3 * i);
        // Eight chroma samples serve each half of a group.
        for (size_t half = 0; half < 32; half += 16) {
            const HalfParts p = half_parts(cb + (i + half) / 2, cr + (i + half) / 2);
            if (offsets) {
                store_half(p, offsets + i / 32 * 192 + half);
            }
            rgb16(y + i + half, p, rgb + 3 * (i + half));
        }
    }
    if (i < pixels) {
        rst_ycbcr_h2_to_rgb_portable(y + i, cb + i / 2, cr + i / 2, rgb + 3 * i, pixels - i,
                                     offsets ? offsets + i / 32 * 192 : nullptr);
    }
}

RST_SSSE3 void rst_ycbcr_with_offsets_ssse3(const uint8_t* y, const uint8_t* offsets, uint8_t* rgb,
                                            size_t pixels) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32, offsets += 192) {
        ask_ahead(rgb + 3 * i);
        for (size_t half = 0; half < 32; half += 16) {
            rgb16(y + i + half, load_half(offsets + half), rgb + 3 * (i + half));
        }
    }
    if (i < pixels) {
        rst_ycbcr_with_offsets_portable(y + i, offsets, rgb + 3 * i, pixels - i);
    }
}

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
        ask_ahead(rgb + 3 * i);
        store16(planar4(y + i, cb + i, cr + i), planar4(y + i + 4, cb + i + 4, cr + i + 4),
                planar4(y + i + 8, cb + i + 8, cr + i + 8),
                planar4(y + i + 12, cb + i + 12, cr + i + 12), rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_to_rgb_portable(y + i, cb + i, cr + i, rgb + 3 * i, pixels - i);
    }
}

#endif
