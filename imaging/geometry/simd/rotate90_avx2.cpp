// The RGB quarter turn's pixel move with AVX2: 8 x 8 blocks of three-byte
// pixels. Each of the eight source runs (24 bytes, the pixels of eight
// destination lines) is widened to eight 32-bit lanes by a byte shuffle, the
// 8 x 8 lanes are transposed with unpacks and lane swaps, and each
// transposed row is packed back to 24 bytes and stored as 16 + 8. Loads and
// stores cover the block's pixels exactly. Edges of the tile that leave no
// whole block take the portable move, so every byte is the portable one.
#include "imaging/geometry/rotate90_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "imaging/geometry/rotate90_tile.h"

#define RST_AVX2 __attribute__((target("avx2")))

namespace {

constexpr char Z = char(0x80); // a shuffle index that gives zero

// Eight pixels of 24 bytes from `p` on, pixel j into lane j; reversed, pixel
// 7 - j into lane j (the run is read from its lowest address either way).
template <bool Reversed> RST_AVX2 inline __m256i widen(const uint8_t* p) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    if (!Reversed) {
        // Pixels 0-3 are bytes 0-11 of `low`, pixels 4-7 bytes 4-15 of `high`.
        const __m256i both = _mm256_set_m128i(high, low);
        const __m256i mask = _mm256_setr_epi8(0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z, //
                                              4, 5, 6, Z, 7, 8, 9, Z, 10, 11, 12, Z, 13, 14, 15, Z);
        return _mm256_shuffle_epi8(both, mask);
    }
    // Lanes 0-3 hold pixels 7-4 (bytes 13-15, 10-12, 7-9, 4-6 of `high`),
    // lanes 4-7 pixels 3-0 (bytes 9-11, 6-8, 3-5, 0-2 of `low`).
    const __m256i both = _mm256_set_m128i(low, high);
    const __m256i mask = _mm256_setr_epi8(13, 14, 15, Z, 10, 11, 12, Z, 7, 8, 9, Z, 4, 5, 6, Z, //
                                          9, 10, 11, Z, 6, 7, 8, Z, 3, 4, 5, Z, 0, 1, 2, Z);
    return _mm256_shuffle_epi8(both, mask);
}

// Eight lanes back to 24 bytes at `p`.
RST_AVX2 inline void narrow(uint8_t* p, __m256i v) {
    const __m256i mask = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, mask),
                                                       _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(packed, 1));
}

// One 8 x 8 block: source run i (at src + i * src_step, its pixel k at
// k * src_line) becomes column i of destination lines 0-7.
template <bool Reversed>
RST_AVX2 inline void block(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src,
                           ptrdiff_t src_step) {
    // The lowest address of each run.
    const uint8_t* run = Reversed ? src - 21 : src;
    __m256i r0 = widen<Reversed>(run);
    __m256i r1 = widen<Reversed>(run + src_step);
    __m256i r2 = widen<Reversed>(run + 2 * src_step);
    __m256i r3 = widen<Reversed>(run + 3 * src_step);
    __m256i r4 = widen<Reversed>(run + 4 * src_step);
    __m256i r5 = widen<Reversed>(run + 5 * src_step);
    __m256i r6 = widen<Reversed>(run + 6 * src_step);
    __m256i r7 = widen<Reversed>(run + 7 * src_step);

    const __m256i t0 = _mm256_unpacklo_epi32(r0, r1);
    const __m256i t1 = _mm256_unpackhi_epi32(r0, r1);
    const __m256i t2 = _mm256_unpacklo_epi32(r2, r3);
    const __m256i t3 = _mm256_unpackhi_epi32(r2, r3);
    const __m256i t4 = _mm256_unpacklo_epi32(r4, r5);
    const __m256i t5 = _mm256_unpackhi_epi32(r4, r5);
    const __m256i t6 = _mm256_unpacklo_epi32(r6, r7);
    const __m256i t7 = _mm256_unpackhi_epi32(r6, r7);

    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);

    narrow(dst, _mm256_permute2x128_si256(u0, u4, 0x20));
    narrow(dst + dst_line, _mm256_permute2x128_si256(u1, u5, 0x20));
    narrow(dst + 2 * dst_line, _mm256_permute2x128_si256(u2, u6, 0x20));
    narrow(dst + 3 * dst_line, _mm256_permute2x128_si256(u3, u7, 0x20));
    narrow(dst + 4 * dst_line, _mm256_permute2x128_si256(u0, u4, 0x31));
    narrow(dst + 5 * dst_line, _mm256_permute2x128_si256(u1, u5, 0x31));
    narrow(dst + 6 * dst_line, _mm256_permute2x128_si256(u2, u6, 0x31));
    narrow(dst + 7 * dst_line, _mm256_permute2x128_si256(u3, u7, 0x31));
}

template <bool Reversed>
RST_AVX2 void blocks(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src, ptrdiff_t src_line,
                     ptrdiff_t src_step, int lines, int count) {
    for (int k0 = 0; k0 < lines; k0 += 8) {
        for (int i0 = 0; i0 < count; i0 += 8) {
            block<Reversed>(dst + k0 * dst_line + i0 * 3, dst_line,
                            src + k0 * src_line + i0 * src_step, src_step);
        }
    }
}

} // namespace

RST_AVX2 void rst_turn3_avx2(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src,
                             ptrdiff_t src_line, ptrdiff_t src_step, int lines, int count) {
    const int whole_lines = src_line == 3 || src_line == -3 ? lines / 8 * 8 : 0;
    const int whole_count = count / 8 * 8;
    if (whole_lines > 0 && whole_count > 0) {
        if (src_line == 3) {
            blocks<false>(dst, dst_line, src, src_line, src_step, whole_lines, whole_count);
        } else {
            blocks<true>(dst, dst_line, src, src_line, src_step, whole_lines, whole_count);
        }
    } else {
        rst_turn_pixels_portable<3>(dst, dst_line, src, src_line, src_step, lines, count);
        return;
    }
    // The pixels right of the blocks, then the lines below them.
    if (whole_count < count) {
        rst_turn_pixels_portable<3>(dst + whole_count * 3, dst_line, src + whole_count * src_step,
                                    src_line, src_step, whole_lines, count - whole_count);
    }
    if (whole_lines < lines) {
        rst_turn_pixels_portable<3>(dst + whole_lines * dst_line, dst_line,
                                    src + whole_lines * src_line, src_line, src_step,
                                    lines - whole_lines, count);
    }
}

#endif
