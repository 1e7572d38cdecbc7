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
// The fast AAN integer IDCT with 8-bit constants; the coefficients carry the
// AAN scale factors (see rst_jpeg_aan_dequant).
void rst_jpeg_idct_aan(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
// Reduced outputs: 4 x 4, 2 x 2 and 1 x 1 samples from the 8 x 8 block.
void rst_jpeg_idct_4x4(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
void rst_jpeg_idct_2x2(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
void rst_jpeg_idct_1x1(const int32_t* coef, uint8_t* out, ptrdiff_t stride);

// Dequantisation entries for the AAN IDCT: (Q[k] x S[k] + 8) >> 4, S the
// AAN scale table times 2^14.
void rst_jpeg_aan_dequant(const int32_t q[64], int32_t out[64]);
