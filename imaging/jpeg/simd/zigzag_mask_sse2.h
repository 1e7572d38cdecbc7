// The SSE2 form of the Huffman coder's non-zero mask: bit k set where the
// coefficient of zigzag index k is not 0, two rows a step. Only where the
// build targets SSE2 (every x86-64), so that it inlines into the coder.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

#include "imaging/jpeg/simd/huffman_block_coder.h"

namespace rst_jpeg_huffman {

inline uint64_t zigzag_nonzero_mask_sse2(const int16_t* block) {
    const ZigzagMasks& t = kZigzagMasks;
    uint64_t z = 0;
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; r += 2) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 8));
        __m128i eq = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        unsigned m = static_cast<uint16_t>(~_mm_movemask_epi8(eq));
        z |= t.row[r][m & 0xFF] | t.row[r + 1][m >> 8];
    }
    return z;
}

} // namespace rst_jpeg_huffman

#endif
