// RGB to BGR with SSSE3: sixteen bytes are loaded, the five whole pixels in
// them swapped by one shuffle, and stored with the sixteenth byte as it was;
// the next group starts at that byte, so every pixel is swapped once, in
// place or into another line alike. Each group is loaded before the group
// in front of it is stored: in place, a load that overlapped the store just
// made would wait for it.
#include "imaging/color/reverse_channel_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <tmmintrin.h>

__attribute__((target("ssse3"))) void rst_swap_rgb24_ssse3(const uint8_t* src, uint8_t* dst,
                                                           size_t pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t i = 0;
    // Sixteen bytes must lie inside the line: 5 pixels taken, 6 present.
    if (pixels >= 6) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        for (; i + 11 <= pixels; i += 5) {
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * (i + 5)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm_shuffle_epi8(v, order));
            v = next;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm_shuffle_epi8(v, order));
        i += 5;
    }
    rst_swap_rgb24_scalar(src + 3 * i, dst + 3 * i, pixels - i);
}

#endif
