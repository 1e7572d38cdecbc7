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
//
// Chroma at half width works on whole bytes instead: each offset's
// positive and negative parts, worked out once per chroma sample and set
// twice over, are added to and taken from 32 bytes of Y with saturation
// (which is the clipping), and three shuffles per 16 output bytes
// interleave the channels.
//
// The planar forms, which write fresh lines of RGB, ask for them a little
// ahead of their stores (ask_ahead).
#include "imaging/color/ycbcr_rgb_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>
#include <cstring>

#include "imaging/color/simd/ycbcr_rgb_masks.h"

namespace {

#define RST_AVX2_FMA __attribute__((target("avx2,fma")))

using rst_ycbcr_simd::ask_ahead;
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

// One group's offsets (32 pixels): for R, G and B the bytes of their
// positive and negative parts, in the order of the groups in memory.
struct Parts {
    __m256i v[6];
};

// One channel's offsets of sixteen chroma samples (0-7 in `a`, 8-15 in `b`)
// as the bytes of their positive and negative parts for 32 pixels, each
// sample's twice.
RST_AVX2_FMA inline void channel_parts(__m256i a, __m256i b, __m256i* positive, __m256i* negative) {
    // Words a0-3 b0-3 | a4-7 b4-7; the unsigned pack clips the negatives to
    // 0, so its quadwords are the positive parts of a0-3 b0-3, those of
    // their negations, then the same of a4-7 b4-7.
    const __m256i o = _mm256_packs_epi32(a, b);
    const __m256i parts = _mm256_packus_epi16(o, _mm256_sub_epi16(_mm256_setzero_si256(), o));
    // Gathered again with a0-7 in the low lane and b0-7 in the high one.
    const __m256i twice = _mm256_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 8, 8, 9, 9, 10, 10, 11, 11, 4, 4,
                                           5, 5, 6, 6, 7, 7, 12, 12, 13, 13, 14, 14, 15, 15);
    *positive = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(parts, 0x88), twice);
    *negative = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(parts, 0xDD), twice);
}

// The offsets of one group from its sixteen chroma samples.
RST_AVX2_FMA inline Parts group_parts(const uint8_t* cb, const uint8_t* cr) {
    const Offsets8 a = offsets8(centred8(cb), centred8(cr));
    const Offsets8 b = offsets8(centred8(cb + 8), centred8(cr + 8));
    Parts p;
    channel_parts(a.r, b.r, &p.v[0], &p.v[1]);
    channel_parts(a.g, b.g, &p.v[2], &p.v[3]);
    channel_parts(a.b, b.b, &p.v[4], &p.v[5]);
    return p;
}

RST_AVX2_FMA inline Parts load_parts(const uint8_t* from) {
    Parts p;
    for (int k = 0; k < 6; ++k) {
        p.v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * k));
    }
    return p;
}

RST_AVX2_FMA inline void store_parts(const Parts& p, uint8_t* to) {
    for (int k = 0; k < 6; ++k) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * k), p.v[k]);
    }
}

// 32 pixels' R, G and B bytes (pixels 0-15 in the low lanes) as their 96
// interleaved bytes at `to`.
RST_AVX2_FMA inline void store96(__m256i r, __m256i g, __m256i b, uint8_t* to) {
    __m256i chunk[3];
    for (int k = 0; k < 3; ++k) {
        chunk[k] = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(r, mask(kMasks.interleave[size_t(3 * k)])),
                            _mm256_shuffle_epi8(g, mask(kMasks.interleave[size_t(3 * k + 1)]))),
            _mm256_shuffle_epi8(b, mask(kMasks.interleave[size_t(3 * k + 2)])));
    }
    // The low lanes hold bytes 0-47, the high ones 48-95.
    __m256i* out = reinterpret_cast<__m256i*>(to);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x20));
    _mm256_storeu_si256(out + 1, _mm256_blend_epi32(chunk[2], chunk[0], 0xF0));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(chunk[1], chunk[2], 0x31));
}

// 32 pixels of Y and their offsets to RGB at `to`.
RST_AVX2_FMA inline void rgb_group(const uint8_t* y, const Parts& p, uint8_t* to) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    __m256i c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = _mm256_subs_epu8(_mm256_adds_epu8(v, p.v[2 * k]), p.v[2 * k + 1]);
    }
    store96(c[0], c[1], c[2], to);
}

// What the last, partial group of a row reads and writes, in copies: its
// Y, chroma with neutral samples past the row, offsets and RGB.
struct LastGroup {
    alignas(32) uint8_t y[32] = {};
    alignas(32) uint8_t cb[16], cr[16];
    alignas(32) uint8_t offsets[192];
    alignas(32) uint8_t rgb[96];
};

} // namespace

RST_AVX2_FMA void rst_ycbcr_h2_to_rgb_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                           uint8_t* rgb, size_t pixels, uint8_t* offsets) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const Parts p = group_parts(cb + i / 2, cr + i / 2);
        if (offsets) {
            store_parts(p, offsets + i / 32 * 192);
        }
        ask_ahead(rgb + 3 * i);
        rgb_group(y + i, p, rgb + 3 * i);
    }
    if (i < pixels) {
        const size_t n = pixels - i;
        LastGroup last;
        std::memset(last.cb, 128, sizeof last.cb);
        std::memset(last.cr, 128, sizeof last.cr);
        std::memcpy(last.y, y + i, n);
        std::memcpy(last.cb, cb + i / 2, (n + 1) / 2);
        std::memcpy(last.cr, cr + i / 2, (n + 1) / 2);
        const Parts p = group_parts(last.cb, last.cr);
        rgb_group(last.y, p, last.rgb);
        std::memcpy(rgb + 3 * i, last.rgb, 3 * n);
        if (offsets) {
            // Written back only where the row has pixels.
            store_parts(p, last.offsets);
            for (size_t part = 0; part < 192; part += 32) {
                std::memcpy(offsets + i / 32 * 192 + part, last.offsets + part, n);
            }
        }
    }
}

RST_AVX2_FMA void rst_ycbcr_with_offsets_avx2(const uint8_t* y, const uint8_t* offsets,
                                              uint8_t* rgb, size_t pixels) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32, offsets += 192) {
        ask_ahead(rgb + 3 * i);
        rgb_group(y + i, load_parts(offsets), rgb + 3 * i);
    }
    if (i < pixels) {
        // What the group's offsets past the row give is dropped with the
        // bytes past the row.
        const size_t n = pixels - i;
        LastGroup last;
        std::memcpy(last.y, y + i, n);
        rgb_group(last.y, load_parts(offsets), last.rgb);
        std::memcpy(rgb + 3 * i, last.rgb, 3 * n);
    }
}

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
        ask_ahead(rgb + 3 * i);
        const __m256i lo = rgb8(widen8(y + i), centred8(cb + i), centred8(cr + i));
        const __m256i hi = rgb8(widen8(y + i + 8), centred8(cb + i + 8), centred8(cr + i + 8));
        store16(lo, hi, rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_to_rgb_portable(y + i, cb + i, cr + i, rgb + 3 * i, pixels - i);
    }
}

#endif
