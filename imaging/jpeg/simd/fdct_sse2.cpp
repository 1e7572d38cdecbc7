// SSE2 form of the integer forward DCT with quantisation, for processors
// without AVX2: one block per call, a row per vector in 16-bit lanes. It is
// the two-block AVX2 kernel on half-width vectors; the SSSE3 absolute value
// and sign transfer are written out in SSE2.
#if defined(__SSE2__)

#include <emmintrin.h>

#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

inline void transpose8x8(__m128i* r) {
    __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]);
    __m128i t1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]);
    __m128i t3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]);
    __m128i t5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]);
    __m128i t7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i u0 = _mm_unpacklo_epi32(t0, t2);
    __m128i u1 = _mm_unpackhi_epi32(t0, t2);
    __m128i u2 = _mm_unpacklo_epi32(t1, t3);
    __m128i u3 = _mm_unpackhi_epi32(t1, t3);
    __m128i u4 = _mm_unpacklo_epi32(t4, t6);
    __m128i u5 = _mm_unpackhi_epi32(t4, t6);
    __m128i u6 = _mm_unpacklo_epi32(t5, t7);
    __m128i u7 = _mm_unpackhi_epi32(t5, t7);
    r[0] = _mm_unpacklo_epi64(u0, u4);
    r[1] = _mm_unpackhi_epi64(u0, u4);
    r[2] = _mm_unpacklo_epi64(u1, u5);
    r[3] = _mm_unpackhi_epi64(u1, u5);
    r[4] = _mm_unpacklo_epi64(u2, u6);
    r[5] = _mm_unpackhi_epi64(u2, u6);
    r[6] = _mm_unpacklo_epi64(u3, u7);
    r[7] = _mm_unpackhi_epi64(u3, u7);
}

inline __m128i coef(int16_t ca, int16_t cb) {
    return _mm_set1_epi32(static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint16_t>(cb)) << 16 | static_cast<uint16_t>(ca)));
}

struct Pairs {
    __m128i lo, hi;
};

inline Pairs interleave(__m128i a, __m128i b) {
    return {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
}

template <int N> inline __m128i descale_pack(__m128i lo, __m128i hi) {
    const __m128i round = _mm_set1_epi32(1 << (N - 1));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), N),
                           _mm_srai_epi32(_mm_add_epi32(hi, round), N));
}

template <int N> inline __m128i rotate(Pairs p, __m128i c) {
    return descale_pack<N>(_mm_madd_epi16(p.lo, c), _mm_madd_epi16(p.hi, c));
}

template <int N> inline __m128i rotate2(Pairs p, __m128i c, Pairs q, __m128i d) {
    return descale_pack<N>(_mm_add_epi32(_mm_madd_epi16(p.lo, c), _mm_madd_epi16(q.lo, d)),
                           _mm_add_epi32(_mm_madd_epi16(p.hi, c), _mm_madd_epi16(q.hi, d)));
}

template <bool First> inline void pass16(__m128i* d) {
    constexpr int kOdd = First ? 13 - 2 : 13 + 2;
    __m128i tmp0 = _mm_add_epi16(d[0], d[7]);
    __m128i tmp7 = _mm_sub_epi16(d[0], d[7]);
    __m128i tmp1 = _mm_add_epi16(d[1], d[6]);
    __m128i tmp6 = _mm_sub_epi16(d[1], d[6]);
    __m128i tmp2 = _mm_add_epi16(d[2], d[5]);
    __m128i tmp5 = _mm_sub_epi16(d[2], d[5]);
    __m128i tmp3 = _mm_add_epi16(d[3], d[4]);
    __m128i tmp4 = _mm_sub_epi16(d[3], d[4]);

    __m128i tmp10 = _mm_add_epi16(tmp0, tmp3);
    __m128i tmp13 = _mm_sub_epi16(tmp0, tmp3);
    __m128i tmp11 = _mm_add_epi16(tmp1, tmp2);
    __m128i tmp12 = _mm_sub_epi16(tmp1, tmp2);

    if (First) {
        d[0] = _mm_slli_epi16(_mm_add_epi16(tmp10, tmp11), 2);
        d[4] = _mm_slli_epi16(_mm_sub_epi16(tmp10, tmp11), 2);
    } else {
        const __m128i two = _mm_set1_epi16(2);
        d[0] = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(tmp10, tmp11), two), 2);
        d[4] = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(tmp10, tmp11), two), 2);
    }
    Pairs even = interleave(tmp13, tmp12);
    d[2] = rotate<kOdd>(even, coef(4433 + 6270, 4433));
    d[6] = rotate<kOdd>(even, coef(4433, 4433 - 15137));

    Pairs p45 = interleave(tmp4, tmp5);
    Pairs p67 = interleave(tmp6, tmp7);
    d[7] = rotate2<kOdd>(p45, coef(-11363, 9633), p67, coef(-6436, 2260));
    d[5] = rotate2<kOdd>(p45, coef(9633, 2261), p67, coef(-11362, 6437));
    d[3] = rotate2<kOdd>(p45, coef(-6436, -11362), p67, coef(-2259, 9633));
    d[1] = rotate2<kOdd>(p45, coef(2260, 6437), p67, coef(9633, 11363));
}

inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

} // namespace

void rst_jpeg_dct_quant_fwd8x8_int_sse2(int16_t block[64], const RstJPEGFwdQuantTable* t) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) {
        r[i] = load(block + 8 * i);
    }
    transpose8x8(r);
    pass16<true>(r);
    transpose8x8(r);
    pass16<false>(r);
    for (int i = 0; i < 8; ++i) {
        // sign: all ones for negative coefficients; |x| = (x ^ sign) - sign.
        __m128i sign = _mm_srai_epi16(r[i], 15);
        __m128i n =
            _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(r[i], sign), sign), load(t->corr + 8 * i));
        __m128i q =
            _mm_mulhi_epu16(_mm_mulhi_epu16(n, load(t->recip + 8 * i)), load(t->scale + 8 * i));
        q = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), q);
    }
}

void rst_jpeg_dct_quant_fwd8x8x2_int_sse2(int16_t* a, const RstJPEGFwdQuantTable* ta, int16_t* b,
                                          const RstJPEGFwdQuantTable* tb) {
    rst_jpeg_dct_quant_fwd8x8_int_sse2(a, ta);
    rst_jpeg_dct_quant_fwd8x8_int_sse2(b, tb);
}

#endif
