// AVX2 MCU colour conversion: eight pixels of a line per vector, the same
// fixed-point equations and rounding biases as the portable kernels.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/jpeg/simd/jpeg_simd.h"

#define RST_AVX2 __attribute__((target("avx2")))

namespace {

RST_AVX2 inline __m256i k(int32_t v) {
    return _mm256_set1_epi32(v);
}

struct Ycc {
    __m256i y, cb, cr; // 8-bit values in 32-bit lanes
};

// Eight interleaved RGB pixels (24 bytes, nothing read beyond them).
RST_AVX2 inline Ycc convert8(const uint8_t* src) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    const __m128i r_lo = _mm_setr_epi8(0, 3, 6, 9, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r_hi =
        _mm_setr_epi8(-1, -1, -1, -1, -1, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g_lo = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g_hi =
        _mm_setr_epi8(-1, -1, -1, -1, -1, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b_lo = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b_hi =
        _mm_setr_epi8(-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i r =
        _mm256_cvtepu8_epi32(_mm_or_si128(_mm_shuffle_epi8(lo, r_lo), _mm_shuffle_epi8(hi, r_hi)));
    __m256i g =
        _mm256_cvtepu8_epi32(_mm_or_si128(_mm_shuffle_epi8(lo, g_lo), _mm_shuffle_epi8(hi, g_hi)));
    __m256i b =
        _mm256_cvtepu8_epi32(_mm_or_si128(_mm_shuffle_epi8(lo, b_lo), _mm_shuffle_epi8(hi, b_hi)));
    Ycc o;
    o.y = _mm256_srai_epi32(
        _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(r, k(19595)), _mm256_mullo_epi32(g, k(38470))),
            _mm256_add_epi32(_mm256_mullo_epi32(b, k(7471)), k(1 << 15))),
        16);
    const int32_t cbias = (128 << 16) + (1 << 15) - 1;
    o.cb = _mm256_srai_epi32(
        _mm256_add_epi32(
            _mm256_sub_epi32(_mm256_slli_epi32(b, 15), _mm256_mullo_epi32(r, k(11059))),
            _mm256_sub_epi32(k(cbias), _mm256_mullo_epi32(g, k(21709)))),
        16);
    o.cr = _mm256_srai_epi32(
        _mm256_add_epi32(
            _mm256_sub_epi32(_mm256_slli_epi32(r, 15), _mm256_mullo_epi32(g, k(27439))),
            _mm256_sub_epi32(k(cbias), _mm256_mullo_epi32(b, k(5329)))),
        16);
    return o;
}

// Eight 32-bit lanes minus 128 stored as eight 16-bit samples.
RST_AVX2 inline void store_shifted(int16_t* dst, __m256i v) {
    v = _mm256_sub_epi32(v, _mm256_set1_epi32(128));
    __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(p));
}

// Sums of horizontal pairs of sixteen samples (a: 0..7, b: 8..15), in order.
RST_AVX2 inline __m256i pair_sums(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
}

} // namespace

RST_AVX2 void rst_jpeg_rgb_to_ycbcr444_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    for (int r = 0; r < 8; ++r) {
        Ycc c = convert8(src + r * step);
        store_shifted(dst + r * 8, c.y);
        store_shifted(dst + 64 + r * 8, c.cb);
        store_shifted(dst + 128 + r * 8, c.cr);
    }
}

RST_AVX2 void rst_jpeg_rgb_to_ycbcr422_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    const __m256i bias = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1);
    for (int r = 0; r < 8; ++r) {
        Ycc a = convert8(src + r * step);
        Ycc b = convert8(src + r * step + 24);
        store_shifted(dst + r * 8, a.y);
        store_shifted(dst + 64 + r * 8, b.y);
        store_shifted(dst + 128 + r * 8,
                      _mm256_srai_epi32(_mm256_add_epi32(pair_sums(a.cb, b.cb), bias), 1));
        store_shifted(dst + 192 + r * 8,
                      _mm256_srai_epi32(_mm256_add_epi32(pair_sums(a.cr, b.cr), bias), 1));
    }
}

RST_AVX2 void rst_jpeg_rgb_to_ycbcr420_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    const __m256i bias = _mm256_setr_epi32(1, 2, 1, 2, 1, 2, 1, 2);
    for (int r = 0; r < 16; r += 2) {
        Ycc a0 = convert8(src + r * step);
        Ycc b0 = convert8(src + r * step + 24);
        Ycc a1 = convert8(src + (r + 1) * step);
        Ycc b1 = convert8(src + (r + 1) * step + 24);
        int16_t* y = dst + (r < 8 ? 0 : 128) + (r & 7) * 8;
        store_shifted(y, a0.y);
        store_shifted(y + 64, b0.y);
        store_shifted(y + 8, a1.y);
        store_shifted(y + 72, b1.y);
        __m256i cb = _mm256_add_epi32(pair_sums(a0.cb, b0.cb), pair_sums(a1.cb, b1.cb));
        __m256i cr = _mm256_add_epi32(pair_sums(a0.cr, b0.cr), pair_sums(a1.cr, b1.cr));
        store_shifted(dst + 256 + (r / 2) * 8, _mm256_srai_epi32(_mm256_add_epi32(cb, bias), 2));
        store_shifted(dst + 320 + (r / 2) * 8, _mm256_srai_epi32(_mm256_add_epi32(cr, bias), 2));
    }
}

#endif
