// AVX2 form of the dequantising AAN inverse DCT: eight 32-bit lanes carry
// the eight columns (first pass) and, after a transpose, the eight rows.
//
// The portable form computes in 64 bits. Here every value must stay within
// 32 bits, which holds when each pass's inputs are within 2^25 (its sums
// grow at most 36-fold); the coefficients are checked against the table's
// limit before and the first pass's outputs after, and a block outside goes
// through the portable form. Each product (v * c) >> 8 is formed as
// (v >> 8) * c + (((v & 255) * c) >> 8), the same integer, so that no product
// leaves 32 bits.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/jpeg/jpeg_idct.h"
#include "imaging/jpeg/simd/avx2_helpers.h"

namespace {

// floor(v * c / 256) for |v| within 2^27 and |c| below 2^10.
RST_AVX2 inline __m256i amul(__m256i v, int c) {
    const __m256i high = _mm256_mullo_epi32(_mm256_srai_epi32(v, 8), _mm256_set1_epi32(c));
    const __m256i low = _mm256_madd_epi16(_mm256_and_si256(v, _mm256_set1_epi32(255)),
                                          _mm256_set1_epi32(c & 0xFFFF));
    return _mm256_add_epi32(high, _mm256_srai_epi32(low, 8));
}

RST_AVX2 inline void pass(__m256i* v) {
    const __m256i i0 = v[0], i1 = v[1], i2 = v[2], i3 = v[3];
    const __m256i i4 = v[4], i5 = v[5], i6 = v[6], i7 = v[7];
    __m256i tmp10 = _mm256_add_epi32(i0, i4), tmp11 = _mm256_sub_epi32(i0, i4);
    const __m256i tmp13 = _mm256_add_epi32(i2, i6);
    __m256i tmp12 = _mm256_sub_epi32(amul(_mm256_sub_epi32(i2, i6), 362), tmp13);
    const __m256i tmp0 = _mm256_add_epi32(tmp10, tmp13), tmp3 = _mm256_sub_epi32(tmp10, tmp13);
    const __m256i tmp1 = _mm256_add_epi32(tmp11, tmp12), tmp2 = _mm256_sub_epi32(tmp11, tmp12);

    const __m256i z13 = _mm256_add_epi32(i5, i3), z10 = _mm256_sub_epi32(i5, i3);
    const __m256i z11 = _mm256_add_epi32(i1, i7), z12 = _mm256_sub_epi32(i1, i7);
    const __m256i tmp7 = _mm256_add_epi32(z11, z13);
    tmp11 = amul(_mm256_sub_epi32(z11, z13), 362);
    const __m256i z5 = amul(_mm256_add_epi32(z10, z12), 473);
    tmp10 = _mm256_sub_epi32(amul(z12, 277), z5);
    tmp12 = _mm256_add_epi32(amul(z10, -669), z5);
    const __m256i tmp6 = _mm256_sub_epi32(tmp12, tmp7);
    const __m256i tmp5 = _mm256_sub_epi32(tmp11, tmp6);
    const __m256i tmp4 = _mm256_add_epi32(tmp10, tmp5);
    v[0] = _mm256_add_epi32(tmp0, tmp7);
    v[7] = _mm256_sub_epi32(tmp0, tmp7);
    v[1] = _mm256_add_epi32(tmp1, tmp6);
    v[6] = _mm256_sub_epi32(tmp1, tmp6);
    v[2] = _mm256_add_epi32(tmp2, tmp5);
    v[5] = _mm256_sub_epi32(tmp2, tmp5);
    v[4] = _mm256_add_epi32(tmp3, tmp4);
    v[3] = _mm256_sub_epi32(tmp3, tmp4);
}

// Whether every lane of the eight vectors lies in -2^25 .. 2^25 - 1.
RST_AVX2 inline bool within25(const __m256i* v) {
    const __m256i half = _mm256_set1_epi32(1 << 25);
    __m256i any = _mm256_setzero_si256();
    for (int r = 0; r < 8; ++r) {
        any = _mm256_or_si256(any, _mm256_add_epi32(v[r], half));
    }
    return _mm256_testz_si256(any, _mm256_set1_epi32(~((1 << 26) - 1)));
}

} // namespace

RST_AVX2 void rst_jpeg_idct_aan_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant,
                                           uint8_t* out, ptrdiff_t stride) {
    // Magnitudes as unsigned 16-bit values (-32768 becomes 32768, above
    // every limit), against the table's limit.
    __m256i largest = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 16 * i));
        largest = _mm256_max_epu16(largest, _mm256_abs_epi16(c));
    }
    const __m256i limit = _mm256_set1_epi16(int16_t(quant->within25));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_min_epu16(largest, limit), largest)) != -1) {
        rst_jpeg_idct_aan_quant(coef, quant, out, stride);
        return;
    }
    __m256i v[8];
    for (int r = 0; r < 8; ++r) {
        const __m256i c =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r)));
        v[r] = _mm256_mullo_epi32(
            c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quant->q + 8 * r)));
    }
    pass(v); // columns: lane c holds column c
    if (!within25(v)) {
        rst_jpeg_idct_aan_quant(coef, quant, out, stride);
        return;
    }
    rst_avx2_transpose8x8_epi32(v);
    pass(v); // rows: lane r holds row r, v[c] column c
    const __m256i bias = _mm256_set1_epi32(128);
    for (int c = 0; c < 8; ++c) {
        v[c] = _mm256_add_epi32(_mm256_srai_epi32(v[c], 13), bias);
    }
    rst_avx2_store_columns8x8(v, out, stride);
}

#endif
