// SSE2 form of the 8-to-1 packing: sixteen comparisons a step, the mask's
// bytes turned into the line's bit order (first sample in the most
// significant bit) by a table; the portable form packs what is left.
#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "imaging/pixel/simd/pixel_simd.h"

namespace {

// Bit order reversed within a byte: the movemask puts byte 0 in bit 0.
struct ReverseTable {
    uint8_t v[256];
    constexpr ReverseTable() : v() {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int k = 0; k < 8; ++k) {
                r |= ((b >> k) & 1) << (7 - k);
            }
            v[b] = uint8_t(r);
        }
    }
};
constexpr ReverseTable kReverse;

} // namespace

__attribute__((target("sse2"))) void rst_pack_greater_than_sse2(const uint8_t* in, size_t n,
                                                                uint8_t t, uint8_t* out) {
    // Unsigned comparison through the signed one: flip the top bits.
    const __m128i flip = _mm_set1_epi8(char(0x80));
    const __m128i limit = _mm_set1_epi8(char(t ^ 0x80));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), flip);
        int mask = _mm_movemask_epi8(_mm_cmpgt_epi8(v, limit));
        out[i / 8] = kReverse.v[mask & 0xFF];
        out[i / 8 + 1] = kReverse.v[(mask >> 8) & 0xFF];
    }
    rst_pack_greater_than_portable(in + i, n - i, t, out + i / 8);
}

#endif
