// AVX2 form of the dequantising integer inverse DCT. Dequantisation and
// both passes run in 16-bit pairs through multiply-adds, eight columns (then
// eight rows) a vector. Two checks keep it equal to the 32-bit form: every
// dequantised coefficient and every first-pass output must fit 16 bits, and
// a block where one does not (only corrupt data or unusual tables make one)
// goes through the 32-bit kernel instead.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/jpeg/jpeg_idct.h"
#include "imaging/jpeg/simd/avx2_helpers.h"

#define RST_IDCT16_TARGET RST_AVX2
#include "imaging/jpeg/simd/idct_int16_kernel.h"

namespace {

struct Avx2 {
    using Vec = __m256i;
    RST_AVX2 static Vec set1_32(int32_t v) { return _mm256_set1_epi32(v); }
    RST_AVX2 static Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    RST_AVX2 static Vec sub32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
    RST_AVX2 static Vec madd16(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    template <int N> RST_AVX2 static Vec sar32(Vec a) { return _mm256_srai_epi32(a, N); }
};

RST_AVX2 void wide(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                   ptrdiff_t stride) {
    alignas(32) int32_t c[64];
    rst_jpeg_dequantise_block(coef, quant, c);
    rst_jpeg_idct_islow_avx2(c, out, stride);
}

} // namespace

RST_AVX2 void rst_jpeg_idct_islow_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant,
                                             uint8_t* out, ptrdiff_t stride) {
    if (!quant->fits16) {
        wide(coef, quant, out, stride);
        return;
    }
    // Two rows a vector; a product fits 16 bits where its high half is the
    // sign of its low half.
    __m256i d[4];
    __m256i bad = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 16 * i));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quant->q16 + 16 * i));
        const __m256i lo = _mm256_mullo_epi16(c, q);
        bad = _mm256_or_si256(
            bad, _mm256_xor_si256(_mm256_mulhi_epi16(c, q), _mm256_srai_epi16(lo, 15)));
        d[i] = lo;
    }
    if (!_mm256_testz_si256(bad, bad)) {
        wide(coef, quant, out, stride);
        return;
    }
    // Columns: lane c pairs row k's and row k + 4's coefficient of column c.
    __m256i lo = _mm256_unpacklo_epi16(d[0], d[2]), hi = _mm256_unpackhi_epi16(d[0], d[2]);
    const __m256i p04 = _mm256_permute2x128_si256(lo, hi, 0x20);
    const __m256i p15 = _mm256_permute2x128_si256(lo, hi, 0x31);
    lo = _mm256_unpacklo_epi16(d[1], d[3]);
    hi = _mm256_unpackhi_epi16(d[1], d[3]);
    const __m256i p26 = _mm256_permute2x128_si256(lo, hi, 0x20);
    const __m256i p37 = _mm256_permute2x128_si256(lo, hi, 0x31);
    __m256i w[8]; // w[r], lane c: row r, column c
    idct16::pass<Avx2, 11>(p04, p15, p26, p37, 1 << 10, w);

    __m256i any = _mm256_setzero_si256();
    for (int r = 0; r < 8; ++r) {
        any = _mm256_or_si256(any, _mm256_add_epi32(w[r], _mm256_set1_epi32(0x8000)));
    }
    if (!_mm256_testz_si256(any, _mm256_set1_epi32(int32_t(0xFFFF0000u)))) {
        wide(coef, quant, out, stride);
        return;
    }
    // Rows: v[r] lane k pairs columns k and k + 4 of row r (low half) and of
    // row r + 4 (high half); a 4 x 4 transpose in each half makes lane r row r.
    __m256i v[4];
    for (int r = 0; r < 4; ++r) {
        const __m256i a = _mm256_permute2x128_si256(w[r], w[r + 4], 0x20);
        const __m256i b = _mm256_permute2x128_si256(w[r], w[r + 4], 0x31);
        v[r] = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
    }
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    __m256i s[8]; // s[c], lane r: row r, column c
    idct16::pass<Avx2, 18>(_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
                           _mm256_unpacklo_epi64(t1, t3), _mm256_unpackhi_epi64(t1, t3), 1 << 17,
                           s);
    const __m256i bias = _mm256_set1_epi32(128);
    for (int c = 0; c < 8; ++c) {
        s[c] = _mm256_add_epi32(s[c], bias);
    }
    rst_avx2_store_columns8x8(s, out, stride);
}

#endif
