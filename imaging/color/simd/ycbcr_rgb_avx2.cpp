// YCbCr to RGB with AVX2, sixteen pixels a step. Each offset is the exact
// decimal quotient the tables hold, floor((a * c + h) / d), rounded half up
// from the exact coefficients. Here it is floor(c * a/d + one half and a
// little) in single precision, each product and sum rounded: for every Cb
// and Cr that gives the tables' value (the kernel tests try them all), at a
// fraction of a division's cost. Clipping comes from the saturating packs;
// the three planes are then interleaved by byte shuffles (and interleaved
// input split into planes by them first).
#include "imaging/color/ycbcr_rgb_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

namespace {

#define RST_AVX2 __attribute__((target("avx2")))

// Byte j of output vector o (of three, 48 bytes of 16 pixels) takes byte
// (16 o + j) / 3 of the plane (16 o + j) % 3; the other planes give 0 there.
struct InterleaveMasks {
    alignas(16) std::array<std::array<std::array<uint8_t, 16>, 3>, 3> m{};
    constexpr InterleaveMasks() {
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
constexpr InterleaveMasks kMasks;

// Byte p of plane c takes byte (3 p + c) % 16 of input vector (3 p + c) / 16
// (of three, 48 bytes of 16 interleaved pixels); the other vectors give 0.
struct SplitMasks {
    alignas(16) std::array<std::array<std::array<uint8_t, 16>, 3>, 3> m{};
    constexpr SplitMasks() {
        for (int o = 0; o < 3; ++o) {
            for (int c = 0; c < 3; ++c) {
                for (int p = 0; p < 16; ++p) {
                    const int at = 3 * p + c;
                    m[size_t(o)][size_t(c)][size_t(p)] = at / 16 == o ? uint8_t(at % 16) : 0x80;
                }
            }
        }
    }
};
constexpr SplitMasks kSplit;

// One half and a little: it lifts the products whose exact value ends in
// one half above their rounding and stays below every other next integer.
constexpr float kHalf = 0.5f + 4.0e-6f;

// floor(c * k + h) for eight lanes.
RST_AVX2 inline __m256i floor_offset(__m256 c, float k, __m256 h) {
    return _mm256_cvttps_epi32(
        _mm256_floor_ps(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(k)), h)));
}

struct Channels {
    __m256i r, g, b; // eight 32-bit samples each, not yet clipped
};

// Eight pixels from the low eight bytes of each plane.
RST_AVX2 inline Channels convert8(__m128i y8, __m128i cb8, __m128i cr8) {
    const __m256i centre = _mm256_set1_epi32(128);
    const __m256i y = _mm256_cvtepu8_epi32(y8);
    const __m256 cb = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_cvtepu8_epi32(cb8), centre));
    const __m256 cr = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_cvtepu8_epi32(cr8), centre));
    const __m256 half = _mm256_set1_ps(kHalf);
    Channels out;
    out.r = _mm256_add_epi32(y, floor_offset(cr, 1.402f, half));
    out.b = _mm256_add_epi32(y, floor_offset(cb, 1.772f, half));
    const __m256 g = _mm256_add_ps(_mm256_mul_ps(cb, _mm256_set1_ps(-0.34414f)),
                                   _mm256_mul_ps(cr, _mm256_set1_ps(-0.71414f)));
    out.g = _mm256_add_epi32(y, _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_add_ps(g, half))));
    return out;
}

// Sixteen 32-bit samples (lo: 0-7, hi: 8-15) as sixteen clipped 16-bit ones
// in order.
RST_AVX2 inline __m256i pack16(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

RST_AVX2 inline __m128i shuffle(__m128i v, int o, int c) {
    return _mm_shuffle_epi8(
        v, _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m[size_t(o)][size_t(c)].data())));
}

RST_AVX2 inline __m128i split(const __m128i in[3], int c) {
    __m128i v = _mm_setzero_si128();
    for (int o = 0; o < 3; ++o) {
        v = _mm_or_si128(v, _mm_shuffle_epi8(in[o], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                        kSplit.m[size_t(o)][size_t(c)].data()))));
    }
    return v;
}

// Sixteen pixels of planes to 48 bytes of RGB at `to`.
RST_AVX2 inline void convert16(__m128i y16, __m128i cb16, __m128i cr16, uint8_t* to) {
    const Channels lo = convert8(y16, cb16, cr16);
    const Channels hi =
        convert8(_mm_srli_si128(y16, 8), _mm_srli_si128(cb16, 8), _mm_srli_si128(cr16, 8));
    // Bytes 0-15 red and 16-31 blue; green twice.
    const __m256i rb =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(pack16(lo.r, hi.r), pack16(lo.b, hi.b)), 0xD8);
    const __m256i gg =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(pack16(lo.g, hi.g), pack16(lo.g, hi.g)), 0xD8);
    const __m128i r = _mm256_castsi256_si128(rb);
    const __m128i b = _mm256_extracti128_si256(rb, 1);
    const __m128i g = _mm256_castsi256_si128(gg);
    for (int o = 0; o < 3; ++o) {
        const __m128i v =
            _mm_or_si128(_mm_or_si128(shuffle(r, o, 0), shuffle(g, o, 1)), shuffle(b, o, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * o), v);
    }
}

} // namespace

RST_AVX2 void rst_ycbcr_interleaved_to_rgb_avx2(const uint8_t* ycc, uint8_t* rgb, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        // All 48 bytes are loaded before any is stored: in place is safe.
        const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(ycc + 3 * i)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(ycc + 3 * i + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(ycc + 3 * i + 32))};
        convert16(split(in, 0), split(in, 1), split(in, 2), rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_interleaved_to_rgb_portable(ycc + 3 * i, rgb + 3 * i, pixels - i);
    }
}

RST_AVX2 void rst_ycbcr_to_rgb_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                    uint8_t* rgb, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i y16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
        const __m128i cb16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
        const __m128i cr16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
        convert16(y16, cb16, cr16, rgb + 3 * i);
    }
    if (i < pixels) {
        rst_ycbcr_to_rgb_portable(y + i, cb + i, cr + i, rgb + 3 * i, pixels - i);
    }
}

#endif
