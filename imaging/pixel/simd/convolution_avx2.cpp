// AVX2 kernels of the convolution filter: two or three taps whose
// coefficients fit 16 bits through multiply-adds of interleaved sample
// pairs, and the plain loops of convolution_lines.h compiled for AVX2 for
// the rest.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/pixel/convolution_lines.h"
#include "imaging/pixel/simd/pixel_simd.h"

#define RST_AVX2 __attribute__((target("avx2")))

namespace {

bool fits16(const int32_t* c, int taps) {
    for (int t = 0; t < taps; ++t) {
        if (c[t] < INT16_MIN || c[t] > INT16_MAX) {
            return false;
        }
    }
    return true;
}

// The samples of two taps interleaved as 16-bit pairs meet the coefficient
// pair in one multiply-add to exact 32-bit sums (the third tap pairs with
// zero), half the multiplications of 32-bit products. Returns the samples it
// did, a multiple of 16; the caller does the rest.
RST_AVX2 size_t accumulate_taps16(int32_t* sums, const uint8_t* src, size_t pitch, size_t n,
                                  const int32_t* c, int taps, bool set) {
    const uint8_t* s1 = src + pitch;
    const uint8_t* s2 = src + 2 * pitch;
    const __m256i ab =
        _mm256_set1_epi32(int32_t(uint32_t(uint16_t(c[1])) << 16 | uint16_t(int16_t(c[0]))));
    const __m256i d0 = _mm256_set1_epi32(taps > 2 ? int32_t(uint16_t(int16_t(c[2]))) : 0);
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i x0 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i x1 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + i)));
        // Samples 0-3 and 8-11 in `lo`, 4-7 and 12-15 in `hi`.
        __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), ab);
        __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), ab);
        if (taps > 2) {
            const __m256i x2 =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s2 + i)));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(x2, zero), d0));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(x2, zero), d0));
        }
        __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
        __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
        __m256i* out = reinterpret_cast<__m256i*>(sums + i);
        if (!set) {
            first = _mm256_add_epi32(first, _mm256_loadu_si256(out));
            second = _mm256_add_epi32(second, _mm256_loadu_si256(out + 1));
        }
        _mm256_storeu_si256(out, first);
        _mm256_storeu_si256(out + 1, second);
    }
    return i;
}

} // namespace

RST_AVX2 void rst_convolution_accumulate_taps_avx2(int32_t* sums, const uint8_t* src, size_t pitch,
                                                   size_t n, const int32_t* c, int taps, bool set) {
    size_t done = 0;
    if (taps > 1 && fits16(c, taps)) {
        done = accumulate_taps16(sums, src, pitch, n, c, taps, set);
    }
    if (done < n) {
        rst_convolution::accumulate_taps(sums + done, src + done, pitch, n - done, c, taps, set);
    }
}

RST_AVX2 void rst_convolution_round_line_avx2(const int32_t* sums, size_t n, uint8_t* line) {
    rst_convolution::round_line(sums, n, line);
}

#endif
