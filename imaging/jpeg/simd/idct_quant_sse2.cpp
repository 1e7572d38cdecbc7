// SSE2 form of the dequantising integer inverse DCT, for processors without
// AVX2: the AVX2 form's pairs and checks, four columns (then four rows) a
// vector, so each pass runs twice.
#if defined(__SSE2__)

#include <emmintrin.h>

#include "imaging/jpeg/jpeg_idct.h"

#define RST_IDCT16_TARGET
#include "imaging/jpeg/simd/idct_int16_kernel.h"

namespace {

struct Sse2 {
    using Vec = __m128i;
    static Vec set1_32(int32_t v) { return _mm_set1_epi32(v); }
    static Vec add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec sub32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
    static Vec madd16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    template <int N> static Vec sar32(Vec a) { return _mm_srai_epi32(a, N); }
};

void wide(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out, ptrdiff_t stride) {
    int32_t c[64];
    rst_jpeg_dequantise_block(coef, quant, c);
    rst_jpeg_idct_islow(c, out, stride);
}

inline bool all_zero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

// In-place 4 x 4 transpose of 32-bit lanes.
inline void transpose4(__m128i* v) {
    const __m128i t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i t2 = _mm_unpacklo_epi32(v[2], v[3]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t2);
    v[1] = _mm_unpackhi_epi64(t0, t2);
    v[2] = _mm_unpacklo_epi64(t1, t3);
    v[3] = _mm_unpackhi_epi64(t1, t3);
}

// Four rows of one half (s[c], lane r) as bytes: four columns of four rows,
// limited to 0..255, turned into four rows of four columns.
inline __m128i row_bytes(const __m128i* s) {
    const __m128i bias = _mm_set1_epi32(128);
    const __m128i x =
        _mm_packus_epi16(_mm_packs_epi32(_mm_add_epi32(s[0], bias), _mm_add_epi32(s[1], bias)),
                         _mm_packs_epi32(_mm_add_epi32(s[2], bias), _mm_add_epi32(s[3], bias)));
    const __m128i a = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
    return _mm_unpacklo_epi8(a, _mm_srli_si128(a, 8));
}

inline void store_rows(__m128i rows, uint8_t* out, ptrdiff_t stride) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), rows);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_unpackhi_epi64(rows, rows));
}

} // namespace

void rst_jpeg_idct_islow_quant_sse2(const int16_t* coef, const RstJPEGIdctQuant* quant,
                                    uint8_t* out, ptrdiff_t stride) {
    if (!quant->fits16) {
        wide(coef, quant, out, stride);
        return;
    }
    __m128i d[8];
    __m128i bad = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant->q16 + 8 * r));
        const __m128i lo = _mm_mullo_epi16(c, q);
        bad = _mm_or_si128(bad, _mm_xor_si128(_mm_mulhi_epi16(c, q), _mm_srai_epi16(lo, 15)));
        d[r] = lo;
    }
    if (!all_zero(bad)) {
        wide(coef, quant, out, stride);
        return;
    }
    // Columns 0..3, then 4..7: w[h][r], lane c is row r, column 4 h + c.
    __m128i w[2][8];
    idct16::pass<Sse2, 11>(_mm_unpacklo_epi16(d[0], d[4]), _mm_unpacklo_epi16(d[1], d[5]),
                           _mm_unpacklo_epi16(d[2], d[6]), _mm_unpacklo_epi16(d[3], d[7]), 1 << 10,
                           w[0]);
    idct16::pass<Sse2, 11>(_mm_unpackhi_epi16(d[0], d[4]), _mm_unpackhi_epi16(d[1], d[5]),
                           _mm_unpackhi_epi16(d[2], d[6]), _mm_unpackhi_epi16(d[3], d[7]), 1 << 10,
                           w[1]);
    __m128i any = _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
        for (int r = 0; r < 8; ++r) {
            any = _mm_or_si128(any, _mm_add_epi32(w[h][r], _mm_set1_epi32(0x8000)));
        }
    }
    if (!all_zero(_mm_and_si128(any, _mm_set1_epi32(int32_t(0xFFFF0000u))))) {
        wide(coef, quant, out, stride);
        return;
    }
    // Rows: v[r] lane k pairs columns k and k + 4 of row r; transposed per
    // four rows, lane r is row r.
    __m128i v[8];
    const __m128i low = _mm_set1_epi32(0xFFFF);
    for (int r = 0; r < 8; ++r) {
        v[r] = _mm_or_si128(_mm_and_si128(w[0][r], low), _mm_slli_epi32(w[1][r], 16));
    }
    transpose4(v);
    transpose4(v + 4);
    __m128i s[2][8]; // s[h][c], lane r: row 4 h + r, column c
    idct16::pass<Sse2, 18>(v[0], v[1], v[2], v[3], 1 << 17, s[0]);
    idct16::pass<Sse2, 18>(v[4], v[5], v[6], v[7], 1 << 17, s[1]);
    for (int h = 0; h < 2; ++h) {
        const __m128i a = row_bytes(s[h]), b = row_bytes(s[h] + 4);
        uint8_t* o = out + 4 * h * stride;
        store_rows(_mm_unpacklo_epi32(a, b), o, stride);
        store_rows(_mm_unpackhi_epi32(a, b), o + 2 * stride, stride);
    }
}

#endif
