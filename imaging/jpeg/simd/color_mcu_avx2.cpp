// AVX2 MCU colour conversion: sixteen pixels per vector in 16-bit lanes, the
// products formed by 16-bit multiply-adds. The fixed-point equations and
// rounding biases are those of the portable kernels, split so that every
// coefficient fits a signed 16-bit word; the sums are exact, so the samples
// are the same.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/jpeg/simd/avx2_helpers.h"
#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

RST_AVX2 inline __m256i k32(int32_t v) {
    return _mm256_set1_epi32(v);
}

// Two 16-bit coefficients (for the low and the high word of each pair).
RST_AVX2 inline __m256i coef(int16_t lo, int16_t hi) {
    return _mm256_set1_epi32(static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 | static_cast<uint16_t>(lo)));
}

struct Planes {
    __m256i r, g, b; // sixteen samples in 16-bit lanes
};

// Eight interleaved RGB pixels at a (low half) and eight at b (high half),
// 24 bytes each and nothing read beyond them, as 16-bit samples.
RST_AVX2 inline Planes load16(const uint8_t* a, const uint8_t* b) {
    __m256i lo = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
    __m256i hi = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8)), 1);
    // Pixels 0..4 come from bytes 0..15 (lo), pixels 5..7 from bytes 8..23
    // (hi); each sample goes to the low byte of its 16-bit lane.
    const __m256i r_lo =
        _mm256_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1, 0, -1, 3, -1,
                         6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
    const __m256i r_hi =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, 7, -1, 10, -1, 13, -1);
    const __m256i g_lo =
        _mm256_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1, 1, -1, 4, -1,
                         7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1);
    const __m256i g_hi =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, 8, -1, 11, -1, 14, -1);
    const __m256i b_lo =
        _mm256_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1, 2, -1, 5, -1,
                         8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m256i b_hi =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1);
    Planes p;
    p.r = _mm256_or_si256(_mm256_shuffle_epi8(lo, r_lo), _mm256_shuffle_epi8(hi, r_hi));
    p.g = _mm256_or_si256(_mm256_shuffle_epi8(lo, g_lo), _mm256_shuffle_epi8(hi, g_hi));
    p.b = _mm256_or_si256(_mm256_shuffle_epi8(lo, b_lo), _mm256_shuffle_epi8(hi, b_hi));
    return p;
}

struct Ycc {
    __m256i y, cb, cr; // sixteen results in 16-bit lanes, in pixel order
};

// Y = (19595 r + 38470 g + 7471 b + 2^15) >> 16, with 38470 g split in two
// halves; Cb = (2^15 b - 11059 r - 21709 g + bias) >> 16 and Cr likewise.
// The biases may carry the level shift (a whole multiple of 2^16). rg and gb
// hold four pixels per half as (r, g) and (g, b) pairs.
RST_AVX2 inline __m256i luma(__m256i rg, __m256i gb, __m256i bias) {
    __m256i s = _mm256_add_epi32(_mm256_madd_epi16(rg, coef(19595, 19235)),
                                 _mm256_madd_epi16(gb, coef(19235, 7471)));
    return _mm256_srai_epi32(_mm256_add_epi32(s, bias), 16);
}
RST_AVX2 inline __m256i chroma_b(__m256i rg, __m256i gb, __m256i bias) {
    // 2^15 b: b is the high word of the (g, b) pair.
    __m256i b15 = _mm256_srli_epi32(_mm256_andnot_si256(k32(0xFFFF), gb), 1);
    __m256i s = _mm256_add_epi32(_mm256_madd_epi16(rg, coef(-11059, -21709)), b15);
    return _mm256_srai_epi32(_mm256_add_epi32(s, bias), 16);
}
RST_AVX2 inline __m256i chroma_r(__m256i rg, __m256i gb, __m256i bias) {
    // 2^15 r: r is the low word of the (r, g) pair.
    __m256i r15 = _mm256_srli_epi32(_mm256_slli_epi32(rg, 16), 1);
    __m256i s = _mm256_add_epi32(_mm256_madd_epi16(gb, coef(-27439, -5329)), r15);
    return _mm256_srai_epi32(_mm256_add_epi32(s, bias), 16);
}

RST_AVX2 inline Ycc convert16(const Planes& p, int32_t y_bias, int32_t c_bias) {
    const __m256i rg_lo = _mm256_unpacklo_epi16(p.r, p.g);
    const __m256i rg_hi = _mm256_unpackhi_epi16(p.r, p.g);
    const __m256i gb_lo = _mm256_unpacklo_epi16(p.g, p.b);
    const __m256i gb_hi = _mm256_unpackhi_epi16(p.g, p.b);
    const __m256i yb = k32(y_bias), cb = k32(c_bias);
    // packs keeps each half's order: unpacklo took pixels 0..3 of a half,
    // unpackhi 4..7.
    Ycc o;
    o.y = _mm256_packs_epi32(luma(rg_lo, gb_lo, yb), luma(rg_hi, gb_hi, yb));
    o.cb = _mm256_packs_epi32(chroma_b(rg_lo, gb_lo, cb), chroma_b(rg_hi, gb_hi, cb));
    o.cr = _mm256_packs_epi32(chroma_r(rg_lo, gb_lo, cb), chroma_r(rg_hi, gb_hi, cb));
    return o;
}

// The library's 12-bit matrix: Y = (1223 r + 2403 g + 468 b + 2^11) >> 12,
// Cb = (2048 b - 691 r - 1356 g + 255 x 2048 + 2^11) >> 12 and Cr likewise.
// The pairs are (r, g) and (b, 1), the rounding riding on the 1; the bias
// adds the chroma offset and may carry the level shift (a multiple of 2^12).
RST_AVX2 inline __m256i matrix12(__m256i rg, __m256i b1, __m256i crg, __m256i cb1, __m256i bias) {
    __m256i s = _mm256_add_epi32(_mm256_madd_epi16(rg, crg), _mm256_madd_epi16(b1, cb1));
    return _mm256_srai_epi32(_mm256_add_epi32(s, bias), 12);
}

RST_AVX2 inline Ycc convert16_matrix12(const Planes& p, int32_t y_bias, int32_t c_bias) {
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i rg_lo = _mm256_unpacklo_epi16(p.r, p.g);
    const __m256i rg_hi = _mm256_unpackhi_epi16(p.r, p.g);
    const __m256i b1_lo = _mm256_unpacklo_epi16(p.b, one);
    const __m256i b1_hi = _mm256_unpackhi_epi16(p.b, one);
    const __m256i yb = k32(y_bias), cb = k32(c_bias + 2048 * 255);
    const __m256i y_rg = coef(1223, 2403), y_b1 = coef(468, 2048);
    const __m256i cb_rg = coef(-691, -1356), cb_b1 = coef(2048, 2048);
    const __m256i cr_rg = coef(2048, -1713), cr_b1 = coef(-334, 2048);
    Ycc o;
    o.y = _mm256_packs_epi32(matrix12(rg_lo, b1_lo, y_rg, y_b1, yb),
                             matrix12(rg_hi, b1_hi, y_rg, y_b1, yb));
    o.cb = _mm256_packs_epi32(matrix12(rg_lo, b1_lo, cb_rg, cb_b1, cb),
                              matrix12(rg_hi, b1_hi, cb_rg, cb_b1, cb));
    o.cr = _mm256_packs_epi32(matrix12(rg_lo, b1_lo, cr_rg, cr_b1, cb),
                              matrix12(rg_hi, b1_hi, cr_rg, cr_b1, cb));
    return o;
}

constexpr int32_t kYBias = 1 << 15;
constexpr int32_t kCBias = (128 << 16) + (1 << 15) - 1;
constexpr int32_t kShift = 128 << 16;

RST_AVX2 inline void store128(int16_t* dst, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}

// Sums of horizontal pairs of 16-bit samples plus bias, shifted right by s,
// level-shifted; Cb's eight results in the low half, Cr's in the high half.
template <int S> RST_AVX2 inline __m256i pair_means(__m256i cb, __m256i cr, __m256i bias) {
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sb = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(cb, ones), bias), S);
    __m256i sr = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(cr, ones), bias), S);
    __m256i m = _mm256_sub_epi16(_mm256_packs_epi32(sb, sr), _mm256_set1_epi16(128));
    return _mm256_permute4x64_epi64(m, 0xD8);
}

// The two conversions the kernels serve: the JFIF equations at 16 bits and
// the library's 12-bit matrix. `y` and `c_shifted` carry the level shift for
// samples stored as they are; `c` leaves it to the chroma means.
struct Jfif {
    static constexpr int32_t y = kYBias - kShift, c_shifted = kCBias - kShift, c = kCBias;
    RST_AVX2 static Ycc convert(const Planes& p, int32_t y_bias, int32_t c_bias) {
        return convert16(p, y_bias, c_bias);
    }
};

struct Matrix12 {
    static constexpr int32_t y = -(128 << 12), c_shifted = -(128 << 12), c = 0;
    RST_AVX2 static Ycc convert(const Planes& p, int32_t y_bias, int32_t c_bias) {
        return convert16_matrix12(p, y_bias, c_bias);
    }
};

template <class C> RST_AVX2 inline void mcu444(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    // Two lines per vector; the level shift rides in the biases.
    for (int r = 0; r < 8; r += 2) {
        Ycc c = C::convert(load16(src + r * step, src + (r + 1) * step), C::y, C::c_shifted);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + r * 8), c.y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64 + r * 8), c.cb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 128 + r * 8), c.cr);
    }
}

template <class C> RST_AVX2 inline void mcu422(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    const __m256i bias = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1);
    for (int r = 0; r < 8; ++r) {
        const uint8_t* s = src + r * step;
        Ycc c = C::convert(load16(s, s + 24), C::y, C::c);
        store128(dst + r * 8, _mm256_castsi256_si128(c.y));
        store128(dst + 64 + r * 8, _mm256_extracti128_si256(c.y, 1));
        __m256i m = pair_means<1>(c.cb, c.cr, bias);
        store128(dst + 128 + r * 8, _mm256_castsi256_si128(m));
        store128(dst + 192 + r * 8, _mm256_extracti128_si256(m, 1));
    }
}

template <class C> RST_AVX2 inline void mcu420(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    const __m256i bias = _mm256_setr_epi32(1, 2, 1, 2, 1, 2, 1, 2);
    for (int r = 0; r < 16; r += 2) {
        const uint8_t* s0 = src + r * step;
        const uint8_t* s1 = s0 + step;
        Ycc a = C::convert(load16(s0, s0 + 24), C::y, C::c);
        Ycc b = C::convert(load16(s1, s1 + 24), C::y, C::c);
        int16_t* y = dst + (r < 8 ? 0 : 128) + (r & 7) * 8;
        store128(y, _mm256_castsi256_si128(a.y));
        store128(y + 64, _mm256_extracti128_si256(a.y, 1));
        store128(y + 8, _mm256_castsi256_si128(b.y));
        store128(y + 72, _mm256_extracti128_si256(b.y, 1));
        // Two lines of 8-bit samples add up within 16 bits.
        __m256i m = pair_means<2>(_mm256_add_epi16(a.cb, b.cb), _mm256_add_epi16(a.cr, b.cr), bias);
        store128(dst + 256 + (r / 2) * 8, _mm256_castsi256_si128(m));
        store128(dst + 320 + (r / 2) * 8, _mm256_extracti128_si256(m, 1));
    }
}

} // namespace

RST_AVX2 void rst_jpeg_rgb_to_ycbcr444_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu444<Jfif>(src, step, dst);
}

RST_AVX2 void rst_jpeg_rgb_to_ycbcr422_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu422<Jfif>(src, step, dst);
}

RST_AVX2 void rst_jpeg_rgb_to_ycbcr420_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu420<Jfif>(src, step, dst);
}

RST_AVX2 void rst_jpeg_rgb12_to_ycbcr444_mcu_avx2(const uint8_t* src, ptrdiff_t step,
                                                  int16_t* dst) {
    mcu444<Matrix12>(src, step, dst);
}

RST_AVX2 void rst_jpeg_rgb12_to_ycbcr422_mcu_avx2(const uint8_t* src, ptrdiff_t step,
                                                  int16_t* dst) {
    mcu422<Matrix12>(src, step, dst);
}

RST_AVX2 void rst_jpeg_rgb12_to_ycbcr420_mcu_avx2(const uint8_t* src, ptrdiff_t step,
                                                  int16_t* dst) {
    mcu420<Matrix12>(src, step, dst);
}

#endif
