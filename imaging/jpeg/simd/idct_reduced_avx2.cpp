// AVX2 forms of the dequantising reduced inverse DCTs (4 x 4 and 2 x 2
// samples). As in the dequantising integer transform, the coefficients are
// dequantised in 16-bit lanes and both passes run on 16-bit pairs (the value
// of row or column k beside that of k + 4) through multiply-adds into 32
// bits: eight columns a vector in the first pass, the four or two rows in
// the second.
//
// The portable forms compute in 64 bits. Every weight of one output adds up
// to less than 2^17, so each sum here is exact in 32 bits where every
// dequantised coefficient and every first-pass output lies within 2^14; a
// block where one does not (only corrupt data or unusual tables make one)
// goes through the portable form. A row whose AC terms are all zero gives
// its first value shifted without rounding there, which is the full sum
// without its rounding term.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "imaging/jpeg/jpeg_idct.h"
#include "imaging/jpeg/simd/avx2_helpers.h"

#define RST_IDCT16_TARGET RST_AVX2
#include "imaging/jpeg/simd/idct_int16_kernel.h"

namespace {

using idct16::pair;

RST_AVX2 inline __m256i madd(__m256i a, int lo, int hi) {
    return _mm256_madd_epi16(a, _mm256_set1_epi32(pair(lo, hi)));
}

RST_AVX2 inline __m128i madd(__m128i a, int lo, int hi) {
    return _mm_madd_epi16(a, _mm_set1_epi32(pair(lo, hi)));
}

// The block dequantised, rows 2i and 2i + 1 in d[i]; false where a product
// leaves -2^14 .. 2^14 or the table has entries beyond 16 bits.
RST_AVX2 inline bool dequantise(const int16_t* coef, const RstJPEGIdctQuant* quant, __m256i* d) {
    if (!quant->fits16) {
        return false;
    }
    // Magnitudes as unsigned 16-bit values (-32768 becomes 32768) above
    // their limits leave something when the limits are taken off.
    __m256i over = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 16 * i));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quant->q16 + 16 * i));
        const __m256i limit =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quant->within14 + 16 * i));
        over = _mm256_or_si256(over, _mm256_subs_epu16(_mm256_abs_epi16(c), limit));
        d[i] = _mm256_mullo_epi16(c, q);
    }
    return _mm256_testz_si256(over, over);
}

// Column pairs of the dequantised block: lane c of p04 pairs rows 0 and 4
// of column c, and so on.
struct Columns {
    __m256i p04, p15, p26, p37;
};

RST_AVX2 inline Columns column_pairs(const __m256i* d) {
    Columns p;
    __m256i lo = _mm256_unpacklo_epi16(d[0], d[2]), hi = _mm256_unpackhi_epi16(d[0], d[2]);
    p.p04 = _mm256_permute2x128_si256(lo, hi, 0x20);
    p.p15 = _mm256_permute2x128_si256(lo, hi, 0x31);
    lo = _mm256_unpacklo_epi16(d[1], d[3]);
    hi = _mm256_unpackhi_epi16(d[1], d[3]);
    p.p26 = _mm256_permute2x128_si256(lo, hi, 0x20);
    p.p37 = _mm256_permute2x128_si256(lo, hi, 0x31);
    return p;
}

// Whether every lane of the n vectors lies in -2^14 .. 2^14 - 1.
RST_AVX2 inline bool within14(const __m256i* v, int n) {
    const __m256i half = _mm256_set1_epi32(1 << 14);
    __m256i any = _mm256_setzero_si256();
    for (int i = 0; i < n; ++i) {
        any = _mm256_or_si256(any, _mm256_add_epi32(v[i], half));
    }
    return _mm256_testz_si256(any, _mm256_set1_epi32(~((1 << 15) - 1)));
}

// Rows r and r + 1 of the first pass's output (lane c: column c, within 16
// bits) as pairs: lane k of each half pairs columns k and k + 4, row r in
// the low half and row r + 1 in the high half.
RST_AVX2 inline __m256i row_pairs(__m256i first, __m256i second) {
    const __m256i a = _mm256_permute2x128_si256(first, second, 0x20);
    const __m256i b = _mm256_permute2x128_si256(first, second, 0x31);
    return _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
}

} // namespace

RST_AVX2 void rst_jpeg_idct_4x4_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant,
                                           uint8_t* out, ptrdiff_t stride) {
    __m256i d[4];
    if (!dequantise(coef, quant, d)) {
        rst_jpeg_idct_4x4_quant(coef, quant, out, stride);
        return;
    }
    // Columns (row 4 is never read: its weight is 0).
    const Columns p = column_pairs(d);
    const __m256i round1 = _mm256_set1_epi32(1 << 11);
    const __m256i e0 = _mm256_add_epi32(madd(p.p04, 16384, 0), round1);
    const __m256i e2 = madd(p.p26, 15137, -6270);
    const __m256i tmp10 = _mm256_add_epi32(e0, e2), tmp12 = _mm256_sub_epi32(e0, e2);
    const __m256i odd0 = _mm256_add_epi32(madd(p.p15, 8697, 11893), madd(p.p37, -17799, -1730));
    const __m256i odd2 = _mm256_add_epi32(madd(p.p15, 20995, -4926), madd(p.p37, 7373, -4176));
    __m256i w[4]; // w[r], lane c: row r, column c
    w[0] = _mm256_srai_epi32(_mm256_add_epi32(tmp10, odd2), 12);
    w[3] = _mm256_srai_epi32(_mm256_sub_epi32(tmp10, odd2), 12);
    w[1] = _mm256_srai_epi32(_mm256_add_epi32(tmp12, odd0), 12);
    w[2] = _mm256_srai_epi32(_mm256_sub_epi32(tmp12, odd0), 12);
    if (!within14(w, 4)) {
        rst_jpeg_idct_4x4_quant(coef, quant, out, stride);
        return;
    }
    // Rows: P[k] lane r pairs columns k and k + 4 of row r (column 4 is
    // never read).
    const __m256i v01 = row_pairs(w[0], w[1]), v23 = row_pairs(w[2], w[3]);
    const __m128i a = _mm256_castsi256_si128(v01), b = _mm256_extracti128_si256(v01, 1);
    const __m128i c = _mm256_castsi256_si128(v23), e = _mm256_extracti128_si256(v23, 1);
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
    const __m128i t2 = _mm_unpacklo_epi32(c, e), t3 = _mm_unpackhi_epi32(c, e);
    const __m128i r04 = _mm_unpacklo_epi64(t0, t2), r15 = _mm_unpackhi_epi64(t0, t2);
    const __m128i r26 = _mm_unpacklo_epi64(t1, t3), r37 = _mm_unpackhi_epi64(t1, t3);
    const __m128i ac = _mm_or_si128(_mm_or_si128(r15, r26), r37);
    const __m128i round2 =
        _mm_andnot_si128(_mm_cmpeq_epi32(ac, _mm_setzero_si128()), _mm_set1_epi32(1 << 18));
    const __m128i f0 = _mm_add_epi32(madd(r04, 16384, 0), round2);
    const __m128i f2 = madd(r26, 15137, -6270);
    const __m128i s10 = _mm_add_epi32(f0, f2), s12 = _mm_sub_epi32(f0, f2);
    const __m128i g0 = _mm_add_epi32(madd(r15, 8697, 11893), madd(r37, -17799, -1730));
    const __m128i g2 = _mm_add_epi32(madd(r15, 20995, -4926), madd(r37, 7373, -4176));
    const __m128i bias = _mm_set1_epi32(128);
    // s[k], lane r: column k of row r.
    const __m128i s0 = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(s10, g2), 19), bias);
    const __m128i s3 = _mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(s10, g2), 19), bias);
    const __m128i s1 = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(s12, g0), 19), bias);
    const __m128i s2 = _mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(s12, g0), 19), bias);
    // Saturating packs limit to 0..255; byte 4 k + r holds column k of row r.
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
    bytes = _mm_shuffle_epi8(bytes,
                             _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    for (int r = 0; r < 4; ++r, out += stride) {
        const int32_t row = _mm_cvtsi128_si32(bytes);
        std::memcpy(out, &row, 4);
        bytes = _mm_srli_si128(bytes, 4);
    }
}

RST_AVX2 void rst_jpeg_idct_2x2_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant,
                                           uint8_t* out, ptrdiff_t stride) {
    __m256i d[4];
    if (!dequantise(coef, quant, d)) {
        rst_jpeg_idct_2x2_quant(coef, quant, out, stride);
        return;
    }
    // Columns (rows 2, 4 and 6 are never read).
    const Columns p = column_pairs(d);
    const __m256i e0 =
        _mm256_add_epi32(_mm256_slli_epi32(madd(p.p04, 16384, 0), 1), _mm256_set1_epi32(1 << 12));
    const __m256i odd = _mm256_add_epi32(madd(p.p15, 29692, 6967), madd(p.p37, -10426, -5906));
    __m256i w[2]; // w[r], lane c: row r, column c
    w[0] = _mm256_srai_epi32(_mm256_add_epi32(e0, odd), 13);
    w[1] = _mm256_srai_epi32(_mm256_sub_epi32(e0, odd), 13);
    if (!within14(w, 2)) {
        rst_jpeg_idct_2x2_quant(coef, quant, out, stride);
        return;
    }
    // Rows: in each half (row 0, then row 1) lane k pairs columns k and
    // k + 4; lanes 1 and 3 carry the odd columns, lane 0 column 0 (columns
    // 2, 4 and 6 are never read).
    const __m256i v = row_pairs(w[0], w[1]);
    const __m256i l1 = _mm256_shuffle_epi32(v, 1), l3 = _mm256_shuffle_epi32(v, 3);
    const __m256i ac = _mm256_or_si256(l1, l3);
    const __m256i round2 = _mm256_andnot_si256(_mm256_cmpeq_epi32(ac, _mm256_setzero_si256()),
                                               _mm256_set1_epi32(1 << 19));
    const __m256i f0 = _mm256_add_epi32(_mm256_slli_epi32(madd(v, 16384, 0), 1), round2);
    const __m256i g = _mm256_add_epi32(madd(l1, 29692, 6967), madd(l3, -10426, -5906));
    const __m256i bias = _mm256_set1_epi32(128);
    const __m256i s0 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(f0, g), 20), bias);
    const __m256i s1 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_sub_epi32(f0, g), 20), bias);
    // Lane 0 of each half: the row's two samples as 16-bit values, then bytes.
    const __m256i w16 = _mm256_packs_epi32(_mm256_unpacklo_epi32(s0, s1), s0);
    const __m256i bytes = _mm256_packus_epi16(w16, w16);
    const uint16_t row0 = uint16_t(_mm256_extract_epi16(bytes, 0));
    const uint16_t row1 = uint16_t(_mm256_extract_epi16(bytes, 8));
    std::memcpy(out, &row0, 2);
    std::memcpy(out + stride, &row1, 2);
}

#endif
