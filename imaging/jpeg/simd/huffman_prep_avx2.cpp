// AVX2 Huffman coding of quantised blocks. Blocks with many coefficients are
// first prepared in one pass, the zigzag reorder by byte shuffles, then the
// sizes, extra bits, non-zero mask and largest AC magnitude of all 64
// coefficients at once, so that the coding loop only looks up codes and
// writes them. Blocks with few coefficients skip that pass: the loop works
// out the few from the block itself.
#if defined(__x86_64__) || defined(__i386__)

#include <array>
#include <immintrin.h>
#include <utility>

#include "imaging/jpeg/simd/avx2_helpers.h"

#include "imaging/jpeg/simd/huffman_block_coder.h"
#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

using rst_jpeg_huffman::kNatural;

// The zigzag order is symmetric: index k of natural position n pairs with
// index 63 - k of position 63 - n. So a vector holding row r in its low lane
// and row 7 - r in its high lane serves zigzag group g (indices 8g..8g+7) in
// the low lane and group 7 - g in the high lane with one shuffle. Group g
// (g < 4) draws on rows kFirstRow[g]..kLastRow[g].
constexpr int kFirstRow[4] = {0, 0, 1, 0};
constexpr int kLastRow[4] = {2, 4, 6, 3};

struct ShuffleControls {
    // [group][row]: the bytes of the row vector each output word takes, or
    // 0x80 (zero) where the word comes from another row.
    std::array<std::array<std::array<uint8_t, 32>, 8>, 4> c{};
};

constexpr ShuffleControls make_controls() {
    ShuffleControls t;
    for (int g = 0; g < 4; ++g) {
        for (int r = 0; r < 8; ++r) {
            for (int lane = 0; lane < 2; ++lane) {
                int group = lane == 0 ? g : 7 - g;
                int row = lane == 0 ? r : 7 - r;
                for (int j = 0; j < 8; ++j) {
                    int n = kNatural[8 * group + j];
                    bool here = n / 8 == row;
                    t.c[g][r][16 * lane + 2 * j] = here ? static_cast<uint8_t>(2 * (n % 8)) : 0x80;
                    t.c[g][r][16 * lane + 2 * j + 1] =
                        here ? static_cast<uint8_t>(2 * (n % 8) + 1) : 0x80;
                }
            }
        }
    }
    return t;
}

// Every row a group's words come from lies inside its row range.
constexpr bool ranges_cover(const ShuffleControls& t) {
    for (int g = 0; g < 4; ++g) {
        for (int r = 0; r < 8; ++r) {
            if (r >= kFirstRow[g] && r <= kLastRow[g]) {
                continue;
            }
            for (uint8_t b : t.c[g][r]) {
                if (b != 0x80) {
                    return false;
                }
            }
        }
    }
    return true;
}

alignas(32) constexpr ShuffleControls kControls = make_controls();
static_assert(ranges_cover(kControls), "zigzag row ranges miss a coefficient");

// Up to this many non-zero coefficients (with the DC) the coding loop works
// out sizes and extra bits itself: preparing all 64 costs more than it saves.
constexpr int kSparseCoefficients = 8;

RST_AVX2 inline __m256i control(int g, int r) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kControls.c[g][r].data()));
}

// Zigzag groups G and 7 - G from the row pair vectors, unrolled.
template <int G, int... R>
RST_AVX2 inline __m256i gather_group(const __m256i* pair, std::integer_sequence<int, R...>) {
    return (_mm256_shuffle_epi8(pair[kFirstRow[G] + R], control(G, kFirstRow[G] + R)) | ...);
}
template <int G> RST_AVX2 inline __m256i gather_group(const __m256i* pair) {
    return gather_group<G>(pair, std::make_integer_sequence<int, kLastRow[G] - kFirstRow[G] + 1>{});
}

RST_AVX2 inline void store_halves(uint16_t* base, int g, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + 8 * g), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(base + 8 * (7 - g)),
                     _mm256_extracti128_si256(v, 1));
}

// Sizes and extra bits of zigzag groups G and 7 - G (in z) into prep.
template <int G> RST_AVX2 inline void prepare_groups(__m256i z, RstJPEGHuffmanBlockPrep* prep) {
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    // Bit counts of 0..15: the size is the bit count of the smeared magnitude.
    const __m256i popcount4 = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                               1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    __m256i a = _mm256_abs_epi16(z);
    __m256i sign = _mm256_srai_epi16(z, 15);
    // All bits below the magnitude's top bit set: the mask of its size.
    __m256i s = _mm256_or_si256(a, _mm256_srli_epi16(a, 1));
    s = _mm256_or_si256(s, _mm256_srli_epi16(s, 2));
    s = _mm256_or_si256(s, _mm256_srli_epi16(s, 4));
    s = _mm256_or_si256(s, _mm256_srli_epi16(s, 8));
    // Negative values send the size's low bits of value - 1, the complement
    // of the magnitude.
    __m256i extra = _mm256_xor_si256(a, _mm256_and_si256(s, sign));
    __m256i counts = _mm256_add_epi8(
        _mm256_shuffle_epi8(popcount4, _mm256_and_si256(s, low_nibbles)),
        _mm256_shuffle_epi8(popcount4, _mm256_and_si256(_mm256_srli_epi16(s, 4), low_nibbles)));
    __m256i size = _mm256_maddubs_epi16(counts, _mm256_set1_epi8(1));
    store_halves(prep->size, G, size);
    store_halves(prep->extra, G, extra);
}

// The preparation of a block with many coefficients.
RST_AVX2 inline void prepare_dense(const int16_t block[64], RstJPEGHuffmanBlockPrep* prep) {
    const __m256i* in = reinterpret_cast<const __m256i*>(block);
    __m256i rows01 = _mm256_loadu_si256(in);
    __m256i rows23 = _mm256_loadu_si256(in + 1);
    __m256i rows45 = _mm256_loadu_si256(in + 2);
    __m256i rows67 = _mm256_loadu_si256(in + 3);
    const __m256i zero = _mm256_setzero_si256();
    // The DC coefficient is coded as a difference elsewhere.
    __m256i max_ac = _mm256_and_si256(
        _mm256_abs_epi16(rows01),
        _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    max_ac = _mm256_max_epu16(max_ac, _mm256_abs_epi16(rows23));
    max_ac = _mm256_max_epu16(max_ac, _mm256_abs_epi16(rows45));
    max_ac = _mm256_max_epu16(max_ac, _mm256_abs_epi16(rows67));
    __m128i m = _mm_max_epu16(_mm256_castsi256_si128(max_ac), _mm256_extracti128_si256(max_ac, 1));
    // The largest word is the complement of the smallest complement.
    m = _mm_minpos_epu16(_mm_xor_si128(m, _mm_set1_epi32(-1)));
    prep->max_ac = 0xFFFFu ^ static_cast<uint32_t>(_mm_cvtsi128_si32(m) & 0xFFFF);

    // pair[r]: row r in the low lane, row 7 - r in the high one.
    const __m256i pair[8] = {
        _mm256_permute2x128_si256(rows01, rows67, 0x30),
        _mm256_permute2x128_si256(rows01, rows67, 0x21),
        _mm256_permute2x128_si256(rows23, rows45, 0x30),
        _mm256_permute2x128_si256(rows23, rows45, 0x21),
        _mm256_permute2x128_si256(rows45, rows23, 0x30),
        _mm256_permute2x128_si256(rows45, rows23, 0x21),
        _mm256_permute2x128_si256(rows67, rows01, 0x30),
        _mm256_permute2x128_si256(rows67, rows01, 0x21),
    };
    const __m256i z[4] = {gather_group<0>(pair), gather_group<1>(pair), gather_group<2>(pair),
                          gather_group<3>(pair)};
    // Byte order of the masks: groups 0, 1, 7, 6 and 2, 3, 5, 4.
    uint32_t m01 = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(z[0], zero), _mm256_cmpeq_epi16(z[1], zero))));
    uint32_t m23 = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(z[2], zero), _mm256_cmpeq_epi16(z[3], zero))));
    uint64_t low = (m01 & 0xFFFFu) | (m23 & 0xFFFFu) << 16;
    uint64_t high = (__builtin_bswap32(m23) & 0xFFFFu) | (__builtin_bswap32(m01) & 0xFFFFu) << 16;
    prep->nonzero = ~(low | high << 32);
    prep->sizes = 1;
    prepare_groups<0>(z[0], prep);
    prepare_groups<1>(z[1], prep);
    prepare_groups<2>(z[2], prep);
    prepare_groups<3>(z[3], prep);
}

// Bits set in x in plain integer operations: POPCNT is a processor feature
// of its own (compilers use it where the target has it).
inline int count_bits(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// The non-zero coefficients of the block in zigzag order and true, when there
// are at most kSparseCoefficients of them; else false.
RST_AVX2 inline bool sparse_mask(const int16_t block[64], uint64_t& nonzero) {
    const __m256i* in = reinterpret_cast<const __m256i*>(block);
    const __m256i zero = _mm256_setzero_si256();
    // Bytes of the masks: rows 0, 2, 1, 3 and 4, 6, 5, 7.
    uint32_t set0123 = ~static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_loadu_si256(in), zero),
                           _mm256_cmpeq_epi16(_mm256_loadu_si256(in + 1), zero))));
    uint32_t set4567 = ~static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_loadu_si256(in + 2), zero),
                           _mm256_cmpeq_epi16(_mm256_loadu_si256(in + 3), zero))));
    if (count_bits((uint64_t{set4567} << 32) | set0123) > kSparseCoefficients) {
        return false;
    }
    const rst_jpeg_huffman::ZigzagMasks& t = rst_jpeg_huffman::kZigzagMasks;
    nonzero = t.row[0][set0123 & 0xFF] | t.row[2][(set0123 >> 8) & 0xFF] |
              t.row[1][(set0123 >> 16) & 0xFF] | t.row[3][set0123 >> 24] |
              t.row[4][set4567 & 0xFF] | t.row[6][(set4567 >> 8) & 0xFF] |
              t.row[5][(set4567 >> 16) & 0xFF] | t.row[7][set4567 >> 24];
    return true;
}

RST_AVX2 inline void prepare(const int16_t block[64], RstJPEGHuffmanBlockPrep* prep) {
    uint64_t nonzero;
    if (sparse_mask(block, nonzero)) {
        prep->nonzero = nonzero;
        prep->max_ac = 0;
        prep->sizes = 0;
    } else {
        prepare_dense(block, prep);
    }
}

// Blocks with many coefficients: prepared, then coded from the preparation.
RST_AVX2 __attribute__((noinline)) int code_dense(const int16_t block[64], uint8_t* dst,
                                                  int32_t* pos, int16_t* dc_pred,
                                                  const RstJPEGHuffmanEncodeSpec* dc,
                                                  const RstJPEGHuffmanEncodeSpec* ac,
                                                  RstJPEGHuffmanState* state) {
    RstJPEGHuffmanBlockPrep prep;
    prepare_dense(block, &prep);
    if (prep.max_ac > 1023) {
        return -1;
    }
    return rst_jpeg_huffman::code_fast(block, prep.nonzero,
                                       rst_jpeg_huffman::PreparedCoefficients{&prep}, dst, pos,
                                       dc_pred, dc, ac, state);
}

} // namespace

RST_AVX2 void rst_jpeg_huffman_prepare_avx2(const int16_t block[64],
                                            RstJPEGHuffmanBlockPrep* prep) {
    prepare(block, prep);
}

RST_AVX2 int rst_jpeg_encode_huffman8x8_avx2(const int16_t block[64], uint8_t* dst, int32_t* pos,
                                             int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                                             const RstJPEGHuffmanEncodeSpec* ac,
                                             RstJPEGHuffmanState* state) {
    uint64_t nonzero;
    int r = sparse_mask(block, nonzero)
                ? rst_jpeg_huffman::code_fast(block, nonzero,
                                              rst_jpeg_huffman::BlockCoefficients{block}, dst, pos,
                                              dc_pred, dc, ac, state)
                : code_dense(block, dst, pos, dc_pred, dc, ac, state);
    return r >= 0 ? r : rst_jpeg_encode_huffman8x8_wide(block, dst, pos, dc_pred, dc, ac, state);
}

#endif
