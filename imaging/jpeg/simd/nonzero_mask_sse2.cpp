// The nonzero map of a block with SSE2: saturating packs keep every nonzero
// coefficient nonzero as a byte, and byte compares give sixteen bits a step.
#if defined(__SSE2__)

#include <emmintrin.h>

#include "imaging/jpeg/simd/jpeg_simd.h"

uint64_t rst_jpeg_nonzero_mask_sse2(const int16_t block[64]) {
    const __m128i* p = reinterpret_cast<const __m128i*>(block);
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes =
            _mm_packs_epi16(_mm_loadu_si128(p + 2 * i), _mm_loadu_si128(p + 2 * i + 1));
        zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))) << (16 * i);
    }
    return ~zeros;
}

#endif
