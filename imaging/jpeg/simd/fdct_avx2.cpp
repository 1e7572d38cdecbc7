// AVX2 form of the integer forward DCT with quantisation: eight 32-bit lanes
// carry the eight rows (first pass) and the eight columns (second pass).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/jpeg/simd/avx2_helpers.h"

#include "imaging/jpeg/simd/jpeg_simd.h"

#define RST_FDCT16_TARGET RST_AVX2
#include "imaging/jpeg/simd/fdct_int16_kernel.h"

namespace {

template <int N> RST_AVX2 inline __m256i descale(__m256i x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1 << (N - 1))), N);
}

// Two 32-bit vectors with 16-bit values as (a, b) pairs for a multiply-add.
RST_AVX2 inline __m256i pair(__m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_slli_epi32(b, 16),
                           _mm256_and_si256(a, _mm256_set1_epi32(0xFFFF)));
}

// ca * a + cb * b for every lane of a pair vector.
RST_AVX2 inline __m256i madd(__m256i pairs, int16_t ca, int16_t cb) {
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(static_cast<int32_t>(
                                        static_cast<uint32_t>(static_cast<uint16_t>(cb)) << 16 |
                                        static_cast<uint16_t>(ca))));
}

// The rotations of the integer DCT expanded into one coefficient per input,
// which is exact in integers and lets 16-bit multiply-adds do the products.
// Inputs of either pass stay within 16 bits: samples are level-shifted 8-bit
// values and the first pass's outputs stay within +-4096.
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
    __m256i even = pair(tmp13, tmp12);
    d[2] = descale<kOdd>(madd(even, 4433 + 6270, 4433));
    d[6] = descale<kOdd>(madd(even, 4433, 4433 - 15137));

    __m256i p45 = pair(tmp4, tmp5);
    __m256i p67 = pair(tmp6, tmp7);
    d[7] = descale<kOdd>(_mm256_add_epi32(madd(p45, -11363, 9633), madd(p67, -6436, 2260)));
    d[5] = descale<kOdd>(_mm256_add_epi32(madd(p45, 9633, 2261), madd(p67, -11362, 6437)));
    d[3] = descale<kOdd>(_mm256_add_epi32(madd(p45, -6436, -11362), madd(p67, -2259, 9633)));
    d[1] = descale<kOdd>(_mm256_add_epi32(madd(p45, 2260, 6437), madd(p67, 9633, 11363)));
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
    rst_avx2_transpose8x8_epi32(r); // r[k]: sample k of every row
    pass<true>(r);                  // r[u]: coefficient u of every row
    rst_avx2_transpose8x8_epi32(r); // r[y]: the coefficients of row y
    pass<false>(r);                 // r[v]: row v of the coefficients
    for (int i = 0; i < 8; i += 2) {
        __m256i a = quantise(r[i], t, i);
        __m256i b = quantise(r[i + 1], t, i + 1);
        __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i), p);
    }
}

// ---- two blocks per call in 16-bit lanes ----------------------------------
// Each vector holds one row of two blocks (one per 128-bit half), on the
// 16-bit kernel the SSE2 form shares (fdct_int16_kernel.h).

namespace {

struct Avx2 {
    using Vec = __m256i;
    RST_AVX2 static Vec add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    RST_AVX2 static Vec sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    RST_AVX2 static Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    RST_AVX2 static Vec madd16(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    RST_AVX2 static Vec packs32(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
    RST_AVX2 static Vec mulhi_u16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
    RST_AVX2 static Vec unpacklo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    RST_AVX2 static Vec unpackhi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    RST_AVX2 static Vec unpacklo32(Vec a, Vec b) { return _mm256_unpacklo_epi32(a, b); }
    RST_AVX2 static Vec unpackhi32(Vec a, Vec b) { return _mm256_unpackhi_epi32(a, b); }
    RST_AVX2 static Vec unpacklo64(Vec a, Vec b) { return _mm256_unpacklo_epi64(a, b); }
    RST_AVX2 static Vec unpackhi64(Vec a, Vec b) { return _mm256_unpackhi_epi64(a, b); }
    template <int N> RST_AVX2 static Vec shl16(Vec a) { return _mm256_slli_epi16(a, N); }
    template <int N> RST_AVX2 static Vec sar16(Vec a) { return _mm256_srai_epi16(a, N); }
    template <int N> RST_AVX2 static Vec sar32(Vec a) { return _mm256_srai_epi32(a, N); }
    RST_AVX2 static Vec set1_16(int16_t x) { return _mm256_set1_epi16(x); }
    RST_AVX2 static Vec set1_32(int32_t x) { return _mm256_set1_epi32(x); }
    RST_AVX2 static Vec abs16(Vec x) { return _mm256_abs_epi16(x); }
    RST_AVX2 static Vec copy_sign16(Vec x, Vec of) { return _mm256_sign_epi16(x, of); }
};

RST_AVX2 inline __m256i load2(const uint16_t* a, const uint16_t* b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}

} // namespace

RST_AVX2 void rst_jpeg_dct_quant_fwd8x8x2_int_avx2(int16_t* a, const RstJPEGFwdQuantTable* ta,
                                                   int16_t* b, const RstJPEGFwdQuantTable* tb) {
    __m256i r[8];
    for (int i = 0; i < 8; ++i) {
        r[i] = load2(reinterpret_cast<const uint16_t*>(a + 8 * i),
                     reinterpret_cast<const uint16_t*>(b + 8 * i));
    }
    fdct16::forward<Avx2>(r);
    for (int i = 0; i < 8; ++i) {
        __m256i q = fdct16::quantise<Avx2>(r[i], load2(ta->corr + 8 * i, tb->corr + 8 * i),
                                           load2(ta->recip + 8 * i, tb->recip + 8 * i),
                                           load2(ta->scale + 8 * i, tb->scale + 8 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 8 * i), _mm256_castsi256_si128(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 8 * i), _mm256_extracti128_si256(q, 1));
    }
}

#endif
