// The AVX2 helpers that several JPEG kernels share. Only files whose
// functions carry RST_AVX2 include this, and call these from such functions.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define RST_AVX2 __attribute__((target("avx2")))

// Transposes the 8x8 matrix of 32-bit values whose rows are r[0..7].
RST_AVX2 inline void rst_avx2_transpose8x8_epi32(__m256i* r) {
    __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
    __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
    __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Stores an 8x8 block of samples given by columns: lane r of col[c] holds
// the sample of row r, column c, as a 32-bit value that the saturating
// packs limit to 0..255. Row r goes to out + r * stride.
RST_AVX2 inline void rst_avx2_store_columns8x8(const __m256i* col, uint8_t* out, ptrdiff_t stride) {
    // In each half, byte 4 c + r holds column c (0..3, then 4..7 in the
    // second vector) of row r (0..3, then 4..7).
    __m256i a =
        _mm256_packus_epi16(_mm256_packs_epi32(col[0], col[1]), _mm256_packs_epi32(col[2], col[3]));
    __m256i b =
        _mm256_packus_epi16(_mm256_packs_epi32(col[4], col[5]), _mm256_packs_epi32(col[6], col[7]));
    const __m256i to_rows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    a = _mm256_shuffle_epi8(a, to_rows);
    b = _mm256_shuffle_epi8(b, to_rows);
    // Rows r, r + 1 (low half) and r + 4, r + 5 (high half) in turn.
    const __m256i rows[2] = {_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b)};
    for (int i = 0; i < 2; ++i) {
        uint8_t* first = out + 2 * i * stride;
        const __m128i lo = _mm256_castsi256_si128(rows[i]);
        const __m128i hi = _mm256_extracti128_si256(rows[i], 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first + stride), _mm_unpackhi_epi64(lo, lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first + 4 * stride), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first + 5 * stride),
                         _mm_unpackhi_epi64(hi, hi));
    }
}
