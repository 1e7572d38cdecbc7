// Inverse DCTs of the JPEG decoder. Each takes 64 dequantised coefficients
// in natural order and writes its block of samples (level-shifted back and
// limited to 0..255) at `out`, lines `stride` bytes apart. Intermediate
// values are computed in 64 bits, so corrupt coefficients cannot overflow.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void (*RstJPEGIdct)(const int32_t* coef, uint8_t* out, ptrdiff_t stride);

// The slow-but-accurate integer IDCT of the common JPEG libraries (13-bit
// constants, two scaling bits between the passes, rounded descaling): its
// samples equal theirs. It computes modulo 2^32, as its AVX2 form does, so
// both agree on every input; no input is undefined.
void rst_jpeg_idct_islow(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
// The level-shifted sample (before the limit to 0..255) of a block whose AC
// coefficients are all zero, as rst_jpeg_idct_islow computes it.
int32_t rst_jpeg_islow_flat(int32_t dc);
void rst_jpeg_idct_islow_avx2(const int32_t* coef, uint8_t* out, ptrdiff_t stride);

// A component's dequantisation entries as the dequantising inverse DCTs take
// them: the entries, and their 16-bit copy where every entry fits 16 bits.
struct RstJPEGIdctQuant {
    int16_t q16[64];
    int32_t q[64];
    int32_t fits16;
    // The largest coefficient magnitude whose product with every entry
    // stays within 2^25 (the vector AAN transform's exact range).
    int32_t within25;
    // Per coefficient, the largest magnitude whose product with its entry
    // stays within 2^14 (the reduced vector transforms' exact range).
    uint16_t within14[64];
};
void rst_jpeg_idct_quant_prepare(const int32_t q[64], RstJPEGIdctQuant* out);
// A dequantised coefficient, limited to 32 bits: corrupt data cannot
// overflow it.
inline int32_t rst_jpeg_dequantise(int64_t value, int32_t entry) {
    const int64_t v = value * entry;
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
// Quantised coefficients (natural order) times their entries, each product
// limited to 32 bits.
void rst_jpeg_dequantise_block(const int16_t* coef, const RstJPEGIdctQuant* quant, int32_t* out);

typedef void (*RstJPEGQuantIdct)(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                                 ptrdiff_t stride);
// rst_jpeg_idct_islow of rst_jpeg_dequantise_block's coefficients, in one
// step: the vector forms dequantise and transform in 16-bit lanes wherever
// that gives the 32-bit form's samples (every valid stream) and take the
// 32-bit path for the rest, so each equals this one on every input.
void rst_jpeg_idct_islow_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                               ptrdiff_t stride);
void rst_jpeg_idct_islow_quant_sse2(const int16_t* coef, const RstJPEGIdctQuant* quant,
                                    uint8_t* out, ptrdiff_t stride);
void rst_jpeg_idct_islow_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant,
                                    uint8_t* out, ptrdiff_t stride);
// rst_jpeg_idct_aan of rst_jpeg_dequantise_block's coefficients (the AAN
// entries of rst_jpeg_aan_dequant); the AVX2 form computes in 32-bit lanes
// where every value stays within the range that makes them exact (every
// valid stream) and takes this form for the rest.
void rst_jpeg_idct_aan_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                             ptrdiff_t stride);
void rst_jpeg_idct_aan_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                                  ptrdiff_t stride);
// The fast AAN integer IDCT with 8-bit constants; the coefficients carry the
// AAN scale factors (see rst_jpeg_aan_dequant).
void rst_jpeg_idct_aan(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
// Reduced outputs: 4 x 4, 2 x 2 and 1 x 1 samples from the 8 x 8 block.
void rst_jpeg_idct_4x4(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
void rst_jpeg_idct_2x2(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
void rst_jpeg_idct_1x1(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
// rst_jpeg_idct_4x4 and rst_jpeg_idct_2x2 of rst_jpeg_dequantise_block's
// coefficients (plain entries), dequantising only the coefficients each
// reads. The AVX2 forms compute in 16-bit pairs and 32-bit sums wherever
// every dequantised coefficient and every first-pass output lies within
// 2^14 (every valid stream), which keeps each sum exact, and take these
// forms for the rest; so each equals its portable form on every input.
void rst_jpeg_idct_4x4_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                             ptrdiff_t stride);
void rst_jpeg_idct_4x4_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                                  ptrdiff_t stride);
void rst_jpeg_idct_2x2_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                             ptrdiff_t stride);
void rst_jpeg_idct_2x2_quant_avx2(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                                  ptrdiff_t stride);

// Dequantisation entries for the AAN IDCT: (Q[k] x S[k] + 8) >> 4, S the
// AAN scale table times 2^14.
void rst_jpeg_aan_dequant(const int32_t q[64], int32_t out[64]);
