// The decoder's interleave of Y, Cb, Cr planes into output lines, sixteen
// pixels a step: byte shuffles put each plane's bytes in their places of the
// 48 output bytes; replicated chroma is widened by unpacking each byte with
// itself first.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

#include "imaging/jpeg/simd/avx2_helpers.h"
#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

// Byte j of output vector o (of three) takes byte (16 o + j) / 3 of plane
// (16 o + j) % 3; the other planes give 0 there.
struct Masks {
    alignas(16) std::array<std::array<std::array<uint8_t, 16>, 3>, 3> m{};
    constexpr Masks() {
        for (int o = 0; o < 3; ++o) {
            for (int c = 0; c < 3; ++c) {
                for (int j = 0; j < 16; ++j) {
                    const int at = 16 * o + j;
                    m[size_t(o)][size_t(c)][size_t(j)] = at % 3 == c ? uint8_t(at / 3) : 0x80;
                }
            }
        }
    }
};
constexpr Masks kMasks;

RST_AVX2 inline __m128i place(__m128i v, int o, int c) {
    return _mm_shuffle_epi8(
        v, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m[size_t(o)][size_t(c)].data())));
}

RST_AVX2 inline void store16(__m128i y, __m128i cb, __m128i cr, uint8_t* to) {
    for (int o = 0; o < 3; ++o) {
        const __m128i v =
            _mm_or_si128(_mm_or_si128(place(y, o, 0), place(cb, o, 1)), place(cr, o, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * o), v);
    }
}

} // namespace

RST_AVX2 void rst_jpeg_interleave_ycc_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                           uint8_t* line, int width, int shift) {
    int x = 0;
    if (shift == 0) {
        for (; x + 16 <= width; x += 16) {
            store16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x)), line + 3 * x);
        }
    } else {
        for (; x + 16 <= width; x += 16) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
            const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
            store16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)),
                    _mm_unpacklo_epi8(b, b), _mm_unpacklo_epi8(r, r), line + 3 * x);
        }
    }
    if (x < width) {
        // The rest, with the chroma of pixel x on.
        rst_jpeg_interleave_ycc(y + x, cb + (x >> shift), cr + (x >> shift), line + 3 * x,
                                width - x, shift);
    }
}

#endif
