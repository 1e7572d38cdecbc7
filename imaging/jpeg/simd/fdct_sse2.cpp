// SSE2 form of the integer forward DCT with quantisation, for processors
// without AVX2: one block per call, a row per vector in 16-bit lanes, on the
// kernel it shares with the two-block AVX2 form; the SSSE3 absolute value and
// sign transfer are written out in SSE2.
#if defined(__SSE2__)

#include <emmintrin.h>

#include "imaging/jpeg/simd/jpeg_simd.h"

#define RST_FDCT16_TARGET
#include "imaging/jpeg/simd/fdct_int16_kernel.h"

namespace {

struct Sse2 {
    using Vec = __m128i;
    static Vec add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec madd16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    static Vec packs32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
    static Vec mulhi_u16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
    static Vec unpacklo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    static Vec unpackhi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    static Vec unpacklo32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
    static Vec unpackhi32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
    static Vec unpacklo64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
    static Vec unpackhi64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }
    template <int N> static Vec shl16(Vec a) { return _mm_slli_epi16(a, N); }
    template <int N> static Vec sar16(Vec a) { return _mm_srai_epi16(a, N); }
    template <int N> static Vec sar32(Vec a) { return _mm_srai_epi32(a, N); }
    static Vec set1_16(int16_t x) { return _mm_set1_epi16(x); }
    static Vec set1_32(int32_t x) { return _mm_set1_epi32(x); }
    // sign: all ones for negative lanes; |x| = (x ^ sign) - sign.
    static Vec abs16(Vec x) { return copy_sign16(x, x); }
    static Vec copy_sign16(Vec x, Vec of) {
        Vec sign = _mm_srai_epi16(of, 15);
        return _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
    }
};

inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

} // namespace

void rst_jpeg_dct_quant_fwd8x8_int_sse2(int16_t block[64], const RstJPEGFwdQuantTable* t) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) {
        r[i] = load(block + 8 * i);
    }
    fdct16::forward<Sse2>(r);
    for (int i = 0; i < 8; ++i) {
        __m128i q = fdct16::quantise<Sse2>(r[i], load(t->corr + 8 * i), load(t->recip + 8 * i),
                                           load(t->scale + 8 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), q);
    }
}

void rst_jpeg_dct_quant_fwd8x8x2_int_sse2(int16_t* a, const RstJPEGFwdQuantTable* ta, int16_t* b,
                                          const RstJPEGFwdQuantTable* tb) {
    rst_jpeg_dct_quant_fwd8x8_int_sse2(a, ta);
    rst_jpeg_dct_quant_fwd8x8_int_sse2(b, tb);
}

#endif
