// The matrix step four pixels at a time in AVX2 double lanes. The target is
// AVX2 alone: with FMA enabled the compiler could fuse a product and its sum
// into one rounding, and the sums would no longer be those of the other
// kernels.
#include "imaging/color/lab_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

__attribute__((target("avx2"))) void rst_lab_matrix3_avx2(const RstLabMatrix3& m,
                                                          const int32_t* const in[3],
                                                          int32_t* const out[3], size_t n) {
    __m256d c[3][3], offset[3];
    for (int j = 0; j < 3; ++j) {
        offset[j] = _mm256_set1_pd(m.offset[j]);
        for (int k = 0; k < 3; ++k) {
            c[j][k] = _mm256_set1_pd(m.c[j][k]);
        }
    }
    const __m256d zero = _mm256_setzero_pd();
    const __m256d top = _mm256_set1_pd(m.max);
    const __m256d half = _mm256_set1_pd(0.5);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d x[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[k] + i)));
        }
        __m128i y[3];
        for (int j = 0; j < 3; ++j) {
            __m256d s = _mm256_add_pd(offset[j], _mm256_mul_pd(c[j][0], x[0]));
            s = _mm256_add_pd(s, _mm256_mul_pd(c[j][1], x[1]));
            s = _mm256_add_pd(s, _mm256_mul_pd(c[j][2], x[2]));
            s = _mm256_min_pd(_mm256_max_pd(s, zero), top);
            y[j] = _mm256_cvttpd_epi32(_mm256_add_pd(s, half));
        }
        for (int j = 0; j < 3; ++j) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[j] + i), y[j]);
        }
    }
    if (i < n) {
        const int32_t* const rest_in[3] = {in[0] + i, in[1] + i, in[2] + i};
        int32_t* const rest_out[3] = {out[0] + i, out[1] + i, out[2] + i};
        rst_lab_matrix3_portable(m, rest_in, rest_out, n - i);
    }
}

#endif
