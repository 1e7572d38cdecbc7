// AVX2 form of the 8-to-1 packing: the bytes of each group of eight are
// reversed so that the comparison mask comes out in the line's bit order
// (first sample in the most significant bit), four output bytes per step;
// the SSE2 form packs what is left.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "imaging/pixel/simd/pixel_simd.h"

__attribute__((target("avx2"))) void rst_pack_greater_than_avx2(const uint8_t* in, size_t n,
                                                                uint8_t t, uint8_t* out) {
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    const __m256i limit = _mm256_set1_epi8(char(t ^ 0x80));
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        v = _mm256_xor_si256(_mm256_shuffle_epi8(v, reverse), flip);
        uint32_t mask = uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, limit)));
        std::memcpy(out + i / 8, &mask, 4);
    }
    rst_pack_greater_than_sse2(in + i, n - i, t, out + i / 8);
}

#endif
