// Block kernels of the JPEG encoder chosen for the running processor: the
// AVX2 kernels where the processor has AVX2, else the SSE2 ones where the
// build targets SSE2 (every x86-64), the portable ones otherwise.
// Every kernel gives exactly the results of its portable counterpart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/jpeg/jpeg_idct.h"
#include "imaging/jpeg/jpeg_primitives.h"

typedef void (*RstJPEGMcuKernel)(const uint8_t* src, ptrdiff_t step, int16_t* dst);

struct RstJPEGKernels {
    void (*fdct_int)(int16_t block[64], const RstJPEGFwdQuantTable* table);
    // The same on two blocks, each with its own table.
    RstJPEGBlockPairTransform fdct_int_pair;
    // Huffman coding of one quantised block.
    int (*huffman8x8)(const int16_t block[64], uint8_t* dst, int32_t* pos, int16_t* dc_pred,
                      const RstJPEGHuffmanEncodeSpec* dc, const RstJPEGHuffmanEncodeSpec* ac,
                      RstJPEGHuffmanState* state);
    RstJPEGMcuKernel rgb_to_ycbcr[3]; // 4:4:4, 4:2:2, 4:2:0
    const char* name;
    // Decoder: the integer IDCT of the full-size path.
    void (*idct_islow)(const int32_t* coef, uint8_t* out, ptrdiff_t stride);
    // The same conversions with the library's 12-bit matrix.
    RstJPEGMcuKernel rgb12_to_ycbcr[3];
    // Decoder: `width` pixels of Y, Cb, Cr planes interleaved into `line`,
    // each chroma sample used for 1 << shift pixels (shift 0 or 1: plain
    // replication of 4:2:2 and 4:2:0 chroma).
    void (*interleave_ycc)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* line,
                           int width, int shift);
    // Decoder: the integer IDCT of the full-size path with the
    // dequantisation folded in (rst_jpeg_idct_islow_quant's samples).
    RstJPEGQuantIdct idct_islow_quant;
    // Decoder: the AAN inverse DCT of the other full-size paths with the
    // dequantisation folded in (rst_jpeg_idct_aan_quant's samples).
    RstJPEGQuantIdct idct_aan_quant;
    // Decoder: the reduced inverse DCTs (4 x 4 and 2 x 2 samples) with the
    // dequantisation folded in (rst_jpeg_idct_4x4_quant's and
    // rst_jpeg_idct_2x2_quant's samples).
    RstJPEGQuantIdct idct_4x4_quant;
    RstJPEGQuantIdct idct_2x2_quant;
};

// The kernels for this processor (decided once). Setting the environment
// variable RST_PORTABLE (or its older name RST_JPEG_PORTABLE) to 1 before the
// first call keeps the portable ones.
const RstJPEGKernels& rst_jpeg_kernels();
// The choice itself, asked afresh (tests of the switch).
const RstJPEGKernels& rst_jpeg_choose_kernels();
const RstJPEGKernels& rst_jpeg_portable_kernels();
// Null when the processor lacks AVX2.
const RstJPEGKernels* rst_jpeg_avx2_kernels();
// Null where the build does not target SSE2.
const RstJPEGKernels* rst_jpeg_sse2_kernels();

struct RstJPEGEngine;
// Puts an encoder on the given kernels (creation picks rst_jpeg_kernels()).
void rst_jpeg_enc_use_kernels(RstJPEGEngine* e, const RstJPEGKernels& kernels);

// The portable interleave, and its AVX2 form.
void rst_jpeg_interleave_ycc(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* line,
                             int width, int shift);
void rst_jpeg_interleave_ycc_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* line, int width, int shift);

// The AVX2 kernels themselves (callable only where AVX2 is present).
void rst_jpeg_dct_quant_fwd8x8_int_avx2(int16_t block[64], const RstJPEGFwdQuantTable* table);
void rst_jpeg_dct_quant_fwd8x8x2_int_avx2(int16_t* a, const RstJPEGFwdQuantTable* ta, int16_t* b,
                                          const RstJPEGFwdQuantTable* tb);
// The SSE2 block transforms.
void rst_jpeg_dct_quant_fwd8x8_int_sse2(int16_t block[64], const RstJPEGFwdQuantTable* table);
void rst_jpeg_dct_quant_fwd8x8x2_int_sse2(int16_t* a, const RstJPEGFwdQuantTable* ta, int16_t* b,
                                          const RstJPEGFwdQuantTable* tb);
void rst_jpeg_rgb_to_ycbcr444_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb_to_ycbcr422_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb_to_ycbcr420_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb12_to_ycbcr444_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb12_to_ycbcr422_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb12_to_ycbcr420_mcu_avx2(const uint8_t* src, ptrdiff_t step, int16_t* dst);
// Huffman coding with the AVX2 block preparation (the bytes and refusals of
// rst_jpeg_encode_huffman8x8, the state of rst_jpeg_encode_huffman8x8_wide),
// and the preparation itself.
void rst_jpeg_huffman_prepare_avx2(const int16_t block[64], RstJPEGHuffmanBlockPrep* prep);
int rst_jpeg_encode_huffman8x8_avx2(const int16_t block[64], uint8_t* dst, int32_t* pos,
                                    int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                                    const RstJPEGHuffmanEncodeSpec* ac, RstJPEGHuffmanState* state);
