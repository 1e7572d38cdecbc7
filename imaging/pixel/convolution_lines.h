// The line arithmetic of the convolution filter in plain C++, inlined into
// both its portable kernels and, compiled for AVX2 there, its AVX2 kernels
// (simd/), so that every form runs the same loops.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define RST_CONVOLUTION_INLINE inline __attribute__((always_inline))
#else
#define RST_CONVOLUTION_INLINE inline
#endif

namespace rst_convolution {

RST_CONVOLUTION_INLINE void accumulate(int32_t* __restrict sums, const uint8_t* __restrict src,
                                       size_t n, int32_t c) {
    for (size_t i = 0; i < n; ++i) {
        sums[i] += int32_t(src[i]) * c;
    }
}

// Up to three neighbouring coefficients of a window row in one pass (taps
// `pitch` bytes apart), so that a 3x3 kernel stores each line's sums three
// times instead of nine; the first pass sets the sums. The order of the
// additions does not matter: no partial sum passes the bound that chose 32
// bits.
RST_CONVOLUTION_INLINE void accumulate_taps(int32_t* __restrict sums, const uint8_t* __restrict src,
                                            size_t pitch, size_t n, const int32_t* c, int taps,
                                            bool set) {
    const uint8_t* __restrict s1 = src + pitch;
    const uint8_t* __restrict s2 = src + 2 * pitch;
    const int32_t a = c[0];
    const int32_t b = taps > 1 ? c[1] : 0;
    const int32_t d = taps > 2 ? c[2] : 0;
    if (taps == 3 && set) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] = int32_t(src[i]) * a + int32_t(s1[i]) * b + int32_t(s2[i]) * d;
        }
    } else if (taps == 3) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] += int32_t(src[i]) * a + int32_t(s1[i]) * b + int32_t(s2[i]) * d;
        }
    } else if (taps == 2 && set) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] = int32_t(src[i]) * a + int32_t(s1[i]) * b;
        }
    } else if (taps == 2) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] += int32_t(src[i]) * a + int32_t(s1[i]) * b;
        }
    } else if (set) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] = int32_t(src[i]) * a;
        }
    } else {
        accumulate(sums, src, n, a);
    }
}

RST_CONVOLUTION_INLINE void round_line(const int32_t* __restrict sums, size_t n,
                                       uint8_t* __restrict line) {
    for (size_t i = 0; i < n; ++i) {
        int32_t v = (sums[i] + 2048) >> 12;
        line[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

} // namespace rst_convolution
