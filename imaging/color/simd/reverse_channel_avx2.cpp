// RGB to BGR with AVX2: thirty-two bytes are loaded, their first eight pixels
// (twenty-four bytes) spread four to a lane so that one in-lane shuffle swaps
// them all, gathered back and stored with bytes 24 to 31 as they were loaded;
// the next group starts at byte 24. As in the SSSE3 form, each group is
// loaded before the one in front of it is stored, so in place and into
// another line give the same bytes.
#include "imaging/color/reverse_channel_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

__attribute__((target("avx2"))) void rst_swap_rgb24_avx2(const uint8_t* src, uint8_t* dst,
                                                         size_t pixels) {
    // Dwords 0-2 (pixels 0-3) to lane 0 and 3-5 (pixels 4-7) to lane 1.
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1, 2,
                                           1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
    // The swapped twelve bytes of each lane side by side, then the loaded
    // bytes 24-31 (dwords 6 and 7) behind them.
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 6, 7);
    size_t i = 0;
    // Thirty-two bytes must lie inside the line: 8 pixels taken, 11 present.
    if (pixels >= 11) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        for (;; i += 8) {
            const bool more = i + 19 <= pixels;
            __m256i next = v;
            if (more) {
                next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 3 * (i + 8)));
            }
            const __m256i swapped = _mm256_permutevar8x32_epi32(
                _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), order), gather);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 3 * i),
                                _mm256_blend_epi32(swapped, v, 0xC0));
            v = next;
            if (!more) {
                i += 8;
                break;
            }
        }
    }
    rst_swap_rgb24_ssse3(src + 3 * i, dst + 3 * i, pixels - i);
}

#endif
