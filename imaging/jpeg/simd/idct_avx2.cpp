// AVX2 form of the integer inverse DCT: eight 32-bit lanes carry the eight
// columns (first pass) and, after a transpose, the eight rows. 32-bit lanes
// wrap as the portable form's modulo-2^32 arithmetic does, so both give the
// same samples for every input.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/jpeg/simd/avx2_helpers.h"

#include "imaging/jpeg/jpeg_idct.h"

namespace {

RST_AVX2 inline __m256i mul(__m256i a, int c) {
    return _mm256_mullo_epi32(a, _mm256_set1_epi32(c));
}

// One 8-point pass over the lanes; outputs descaled by `shift` with rounding.
RST_AVX2 inline void pass(__m256i* v, int shift) {
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    __m256i z1 = mul(_mm256_add_epi32(v[2], v[6]), 4433);
    __m256i tmp2 = _mm256_add_epi32(z1, mul(v[6], -15137));
    __m256i tmp3 = _mm256_add_epi32(z1, mul(v[2], 6270));
    __m256i tmp0 = _mm256_slli_epi32(_mm256_add_epi32(v[0], v[4]), 13);
    __m256i tmp1 = _mm256_slli_epi32(_mm256_sub_epi32(v[0], v[4]), 13);
    __m256i tmp10 = _mm256_add_epi32(tmp0, tmp3), tmp13 = _mm256_sub_epi32(tmp0, tmp3);
    __m256i tmp11 = _mm256_add_epi32(tmp1, tmp2), tmp12 = _mm256_sub_epi32(tmp1, tmp2);

    __m256i t0 = v[7], t1 = v[5], t2 = v[3], t3 = v[1];
    z1 = _mm256_add_epi32(t0, t3);
    __m256i z2 = _mm256_add_epi32(t1, t2);
    __m256i z3 = _mm256_add_epi32(t0, t2);
    __m256i z4 = _mm256_add_epi32(t1, t3);
    __m256i z5 = mul(_mm256_add_epi32(z3, z4), 9633);
    t0 = mul(t0, 2446);
    t1 = mul(t1, 16819);
    t2 = mul(t2, 25172);
    t3 = mul(t3, 12299);
    z1 = mul(z1, -7373);
    z2 = mul(z2, -20995);
    z3 = _mm256_add_epi32(mul(z3, -16069), z5);
    z4 = _mm256_add_epi32(mul(z4, -3196), z5);
    t0 = _mm256_add_epi32(t0, _mm256_add_epi32(z1, z3));
    t1 = _mm256_add_epi32(t1, _mm256_add_epi32(z2, z4));
    t2 = _mm256_add_epi32(t2, _mm256_add_epi32(z2, z3));
    t3 = _mm256_add_epi32(t3, _mm256_add_epi32(z1, z4));
    const __m128i count = _mm_cvtsi32_si128(shift);
#define RST_OUT(a) _mm256_sra_epi32(_mm256_add_epi32((a), round), count)
    v[0] = RST_OUT(_mm256_add_epi32(tmp10, t3));
    v[7] = RST_OUT(_mm256_sub_epi32(tmp10, t3));
    v[1] = RST_OUT(_mm256_add_epi32(tmp11, t2));
    v[6] = RST_OUT(_mm256_sub_epi32(tmp11, t2));
    v[2] = RST_OUT(_mm256_add_epi32(tmp12, t1));
    v[5] = RST_OUT(_mm256_sub_epi32(tmp12, t1));
    v[3] = RST_OUT(_mm256_add_epi32(tmp13, t0));
    v[4] = RST_OUT(_mm256_sub_epi32(tmp13, t0));
#undef RST_OUT
}

} // namespace

RST_AVX2 void rst_jpeg_idct_islow_avx2(const int32_t* coef, uint8_t* out, ptrdiff_t stride) {
    __m256i v[8];
    for (int r = 0; r < 8; ++r) {
        v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 8 * r));
    }
    pass(v, 11); // columns: lane c holds column c
    rst_avx2_transpose8x8_epi32(v);
    pass(v, 18); // rows: lane r holds row r
    rst_avx2_transpose8x8_epi32(v);
    const __m256i bias = _mm256_set1_epi32(128);
    const __m256i lo = _mm256_setzero_si256(), hi = _mm256_set1_epi32(255);
    for (int r = 0; r < 8; ++r, out += stride) {
        __m256i s = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(v[r], bias), lo), hi);
        __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
    }
}

#endif
