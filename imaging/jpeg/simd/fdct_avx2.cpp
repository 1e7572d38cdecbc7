// AVX2 form of the integer forward DCT with quantisation: eight 32-bit lanes
// carry the eight rows (first pass) and the eight columns (second pass).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/jpeg/simd/jpeg_simd.h"

#define RST_AVX2 __attribute__((target("avx2")))

namespace {

RST_AVX2 inline void transpose8(__m256i* r) {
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

RST_AVX2 inline __m256i mul(__m256i a, int32_t k) {
    return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

template <int N> RST_AVX2 inline __m256i descale(__m256i x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1 << (N - 1))), N);
}

template <bool First> RST_AVX2 inline void pass(__m256i* d) {
    constexpr int kOdd = First ? 13 - 2 : 13 + 2;
    __m256i tmp0 = _mm256_add_epi32(d[0], d[7]);
    __m256i tmp7 = _mm256_sub_epi32(d[0], d[7]);
    __m256i tmp1 = _mm256_add_epi32(d[1], d[6]);
    __m256i tmp6 = _mm256_sub_epi32(d[1], d[6]);
    __m256i tmp2 = _mm256_add_epi32(d[2], d[5]);
    __m256i tmp5 = _mm256_sub_epi32(d[2], d[5]);
    __m256i tmp3 = _mm256_add_epi32(d[3], d[4]);
    __m256i tmp4 = _mm256_sub_epi32(d[3], d[4]);

    __m256i tmp10 = _mm256_add_epi32(tmp0, tmp3);
    __m256i tmp13 = _mm256_sub_epi32(tmp0, tmp3);
    __m256i tmp11 = _mm256_add_epi32(tmp1, tmp2);
    __m256i tmp12 = _mm256_sub_epi32(tmp1, tmp2);

    if (First) {
        d[0] = _mm256_slli_epi32(_mm256_add_epi32(tmp10, tmp11), 2);
        d[4] = _mm256_slli_epi32(_mm256_sub_epi32(tmp10, tmp11), 2);
    } else {
        d[0] = descale<2>(_mm256_add_epi32(tmp10, tmp11));
        d[4] = descale<2>(_mm256_sub_epi32(tmp10, tmp11));
    }
    __m256i z1 = mul(_mm256_add_epi32(tmp12, tmp13), 4433);
    d[2] = descale<kOdd>(_mm256_add_epi32(z1, mul(tmp13, 6270)));
    d[6] = descale<kOdd>(_mm256_sub_epi32(z1, mul(tmp12, 15137)));

    z1 = _mm256_add_epi32(tmp4, tmp7);
    __m256i z2 = _mm256_add_epi32(tmp5, tmp6);
    __m256i z3 = _mm256_add_epi32(tmp4, tmp6);
    __m256i z4 = _mm256_add_epi32(tmp5, tmp7);
    __m256i z5 = mul(_mm256_add_epi32(z3, z4), 9633);
    tmp4 = mul(tmp4, 2446);
    tmp5 = mul(tmp5, 16819);
    tmp6 = mul(tmp6, 25172);
    tmp7 = mul(tmp7, 12299);
    z1 = mul(z1, -7373);
    z2 = mul(z2, -20995);
    z3 = _mm256_add_epi32(mul(z3, -16069), z5);
    z4 = _mm256_add_epi32(mul(z4, -3196), z5);
    d[7] = descale<kOdd>(_mm256_add_epi32(_mm256_add_epi32(tmp4, z1), z3));
    d[5] = descale<kOdd>(_mm256_add_epi32(_mm256_add_epi32(tmp5, z2), z4));
    d[3] = descale<kOdd>(_mm256_add_epi32(_mm256_add_epi32(tmp6, z2), z3));
    d[1] = descale<kOdd>(_mm256_add_epi32(_mm256_add_epi32(tmp7, z1), z4));
}

RST_AVX2 inline __m256i quantise(__m256i v, const RstJPEGFwdQuantTable* t, int row) {
    __m256i a = _mm256_abs_epi32(v);
    __m256i q =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t->q + 8 * row)));
    __m256i half = _mm256_slli_epi32(q, 2);
    __m256 f = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(a, half)), _mm256_set1_ps(0.5f));
    __m256 m = _mm256_mul_ps(f, _mm256_loadu_ps(t->reciprocal + 8 * row));
    return _mm256_sign_epi32(_mm256_cvttps_epi32(m), v);
}

} // namespace

RST_AVX2 void rst_jpeg_dct_quant_fwd8x8_int_avx2(int16_t block[64], const RstJPEGFwdQuantTable* t) {
    __m256i r[8];
    for (int i = 0; i < 8; ++i) {
        r[i] =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i)));
    }
    transpose8(r);  // r[k]: sample k of every row
    pass<true>(r);  // r[u]: coefficient u of every row
    transpose8(r);  // r[y]: the coefficients of row y
    pass<false>(r); // r[v]: row v of the coefficients
    for (int i = 0; i < 8; i += 2) {
        __m256i a = quantise(r[i], t, i);
        __m256i b = quantise(r[i + 1], t, i + 1);
        __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i), p);
    }
}

#endif
