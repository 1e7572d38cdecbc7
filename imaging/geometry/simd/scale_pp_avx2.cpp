// The height reduction's line arithmetic with AVX2: sixteen samples per step
// in 16-bit lanes for the whole lines, in 32-bit lanes for the weighted
// sums, and the mean as the lane form of RstCellMean (a 32 x 32-bit product
// and a shift, even and odd lanes apart). The leftover samples of a line take
// the portable arithmetic, so every byte is the portable one.
#include "imaging/geometry/scale_pp_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#define RST_AVX2 __attribute__((target("avx2")))

namespace {

// Means of eight 32-bit sums, in the low 32 bits of each lane.
RST_AVX2 inline __m256i lane_means(__m256i sums, __m256i half, __m256i multiplier, __m128i shift) {
    const __m256i x = _mm256_add_epi32(sums, half);
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(x, multiplier), shift);
    const __m256i odd =
        _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), multiplier), shift);
    // Every mean is below 256, so the even product's upper half is zero.
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// Eight totals sums + whole x 4096 + in x tail.
RST_AVX2 inline __m256i totals(const uint32_t* sums, const uint16_t* whole, const uint8_t* in,
                               __m256i tail) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
    const __m256i w =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(whole)));
    const __m256i i = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)));
    return _mm256_add_epi32(_mm256_add_epi32(s, _mm256_slli_epi32(w, 12)),
                            _mm256_mullo_epi32(i, tail));
}

} // namespace

RST_AVX2 void rst_scale_pp_add_line_avx2(uint16_t* whole, const uint8_t* in, size_t n) {
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m128i bytes_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
        const __m128i bytes_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 16));
        __m256i* w = reinterpret_cast<__m256i*>(whole + j);
        const __m256i lo = _mm256_add_epi16(_mm256_loadu_si256(w), _mm256_cvtepu8_epi16(bytes_lo));
        const __m256i hi =
            _mm256_add_epi16(_mm256_loadu_si256(w + 1), _mm256_cvtepu8_epi16(bytes_hi));
        _mm256_storeu_si256(w, lo);
        _mm256_storeu_si256(w + 1, hi);
    }
    for (; j < n; ++j) {
        whole[j] = uint16_t(whole[j] + in[j]);
    }
}

RST_AVX2 void rst_scale_pp_start_cells_avx2(uint32_t* sums, uint16_t* whole, const uint8_t* in,
                                            uint32_t head, size_t n) {
    const __m256i weight = _mm256_set1_epi32(int32_t(head));
    const __m256i zero = _mm256_setzero_si256();
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
        const __m256i lo = _mm256_cvtepu8_epi32(bytes);
        const __m256i hi = _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
        __m256i* s = reinterpret_cast<__m256i*>(sums + j);
        _mm256_storeu_si256(s, _mm256_mullo_epi32(lo, weight));
        _mm256_storeu_si256(s + 1, _mm256_mullo_epi32(hi, weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(whole + j), zero);
    }
    for (; j < n; ++j) {
        sums[j] = uint32_t(in[j]) * head;
        whole[j] = 0;
    }
}

RST_AVX2 void rst_scale_pp_finish_cells_avx2(const uint32_t* sums, const uint16_t* whole,
                                             const uint8_t* in, uint32_t tail,
                                             const RstCellMean& mean, uint8_t* line, size_t n) {
    if (!mean.has_lanes()) {
        rst_scale_pp_portable_kernels().finish_cells(sums, whole, in, tail, mean, line, n);
        return;
    }
    const __m256i weight = _mm256_set1_epi32(int32_t(tail));
    const __m256i half = _mm256_set1_epi32(int32_t(mean.lane_half()));
    const __m256i multiplier = _mm256_set1_epi32(int32_t(mean.lane_multiplier()));
    const __m128i shift = _mm_cvtsi32_si128(int(mean.lane_shift()));
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i lo =
            lane_means(totals(sums + j, whole + j, in + j, weight), half, multiplier, shift);
        const __m256i hi = lane_means(totals(sums + j + 8, whole + j + 8, in + j + 8, weight), half,
                                      multiplier, shift);
        // 32 to 16 bits packs within 128-bit halves; put the four quarters
        // back in order before the last pack.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        const __m128i bytes =
            _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + j), bytes);
    }
    for (; j < n; ++j) {
        line[j] = mean.lane(sums[j] + (uint32_t(whole[j]) << 12) + uint32_t(in[j]) * tail);
    }
}

// A pixel's three samples and the next byte as four 32-bit lanes.
RST_AVX2 inline __m128i pixel_lanes(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
}

RST_AVX2 void rst_scale_pp_width_cells3_avx2(const uint8_t* in, const uint32_t* coverage,
                                             int64_t left, int64_t step, uint32_t count,
                                             const RstCellMean& mean, uint8_t* line) {
    const int64_t span = step < 0 ? -step : step;
    for (uint32_t i = 0; i < count; ++i, left += step, line += 3) {
        const int64_t first = left >> 12;
        const int64_t last = (left + span) >> 12;
        const uint32_t head = coverage[2 * i];
        const uint32_t tail = coverage[2 * i + 1];
        // The whole pixels, two at a time; lane 3 gathers the next pixel's
        // first sample and is dropped.
        __m128i a = _mm_setzero_si128();
        __m128i b = _mm_setzero_si128();
        const uint8_t* p = in + 3 * (first + 1);
        const uint8_t* stop = in + 3 * last;
        for (; p + 3 < stop; p += 6) {
            a = _mm_add_epi32(a, pixel_lanes(p));
            b = _mm_add_epi32(b, pixel_lanes(p + 3));
        }
        if (p < stop) {
            a = _mm_add_epi32(a, pixel_lanes(p));
        }
        __m128i sum = _mm_add_epi32(
            _mm_slli_epi32(_mm_add_epi32(a, b), 12),
            _mm_mullo_epi32(pixel_lanes(in + 3 * first), _mm_set1_epi32(int32_t(head))));
        if (tail != 0) {
            sum = _mm_add_epi32(sum,
                                _mm_mullo_epi32(pixel_lanes(stop), _mm_set1_epi32(int32_t(tail))));
        }
        alignas(16) uint32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
        line[0] = mean.lane(sums[0]);
        line[1] = mean.lane(sums[1]);
        line[2] = mean.lane(sums[2]);
    }
}

#endif
