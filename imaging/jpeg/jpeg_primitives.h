// Block primitives of the JPEG encoder: forward quantisation tables, the
// forward DCT with quantisation, baseline Huffman coding of 8 x 8 blocks, and
// the MCU colour conversion and sub-sampling with level shift. All blocks are
// 64 signed 16-bit values in natural (row-major) order.
#pragma once

#include <cstddef>
#include <cstdint>

// A forward quantisation table prepared for the block transforms.
struct RstJPEGFwdQuantTable {
    uint16_t q[64];       // quantiser, natural order
    float reciprocal[64]; // 1 / (8 q): the integer DCT's outputs carry a factor 8
    // The same quotient in 16-bit integers for the vector kernels:
    // (|x| + 4q) / 8q == mulhi(mulhi(|x| + corr, recip), scale) for |x| + corr < 2^15.
    uint16_t recip[64];
    uint16_t scale[64];
    uint16_t corr[64];
};

// Prepares a table from 64 quantisers in zigzag order (0 is taken as 1).
void rst_jpeg_quant_fwd_table_init(const uint8_t zigzag[64], RstJPEGFwdQuantTable* table);

// Forward DCT of a level-shifted block followed by quantisation, in place.
// The integer form follows the slow-but-accurate integer DCT of the common
// JPEG libraries (13-bit constants, two scaling bits between the passes) and
// rounds the quotient half away from zero, so its output matches theirs.
void rst_jpeg_dct_quant_fwd8x8_int(int16_t block[64], const RstJPEGFwdQuantTable* table);
// The DCT of T.81 A.3.3 evaluated in single precision and rounded to the
// nearest quantised value (A.3.4).
// Two blocks at a time, each with its own table (the vector kernels' shape).
typedef void (*RstJPEGBlockPairTransform)(int16_t* a, const RstJPEGFwdQuantTable* ta, int16_t* b,
                                          const RstJPEGFwdQuantTable* tb);
void rst_jpeg_dct_quant_fwd8x8_float(int16_t block[64], const RstJPEGFwdQuantTable* table);

// Encoder view of one Huffman table: code and length per symbol (length 0:
// the symbol has no code).
struct RstJPEGHuffmanEncodeSpec {
    uint16_t code[256];
    uint8_t length[256];
    // The code of each symbol followed by room for its extra bits, in one
    // word: (code << size) << 5 | (length + size), size being the symbol's
    // low four bits; 0 where the symbol has no code or a size above 11.
    uint32_t packed[256];
    // Set when every symbol a baseline block can ask of the table has a
    // code: the sizes 0 to 11 of a DC table, and EOB, ZRL and every run
    // with sizes 1 to 10 of an AC table. Blocks coded with such tables need
    // no per-symbol test.
    uint8_t dc_complete;
    uint8_t ac_complete;
};

// Builds the code table from the 16 code-length counts and the symbol
// values of a DHT segment. 1, or -2 for a description the symbol space
// cannot hold (more codes than symbols, or a length overflowing its codes).
int rst_jpeg_huffman_spec_init(RstJPEGHuffmanEncodeSpec* spec, const uint8_t counts[16],
                               const uint8_t* values, int symbol_space);

// Bit accumulator of the entropy coder; bytes are produced already stuffed.
struct RstJPEGHuffmanState {
    uint64_t bits; // pending bits, right-aligned
    int32_t count; // number of pending bits
};

void rst_jpeg_huffman_state_init(RstJPEGHuffmanState* state);

// Codes one quantised block (DC difference against *dc_pred, then the AC
// run/size symbols in zigzag order) into dst starting at *pos; *dc_pred
// becomes the block's DC. dst must have room for 1024 bytes from *pos.
// 1, or 0 when a coefficient is outside the baseline range or a symbol has
// no code; then nothing of the block is written and the predictor stays.
int rst_jpeg_encode_huffman8x8(const int16_t block[64], uint8_t* dst, int32_t* pos,
                               int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                               const RstJPEGHuffmanEncodeSpec* ac, RstJPEGHuffmanState* state);
// The same bytes through a 64-bit bit buffer emptied a word at a time.
int rst_jpeg_encode_huffman8x8_wide(const int16_t block[64], uint8_t* dst, int32_t* pos,
                                    int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                                    const RstJPEGHuffmanEncodeSpec* ac, RstJPEGHuffmanState* state);
// One quantised block made ready for coding: which coefficients are not 0
// (bit k for zigzag index k) and, with sizes set, the size (bit count of the
// magnitude) and the extra bits of every coefficient in zigzag order and the
// largest AC magnitude (above 1023 the block cannot be coded). Blocks with few
// coefficients may leave sizes clear: working out all 64 costs more than the
// coding loop's own work on the few, which it then reads from the block.
struct RstJPEGHuffmanBlockPrep {
    uint16_t size[64];
    uint16_t extra[64];
    uint64_t nonzero;
    uint32_t max_ac;
    uint32_t sizes;
};
// The portable preparation (always with sizes), the reference of the vector
// forms.
void rst_jpeg_huffman_prepare(const int16_t block[64], RstJPEGHuffmanBlockPrep* prep);
// Codes a block from its preparation: the bytes and refusals of
// rst_jpeg_encode_huffman8x8 and the state of rst_jpeg_encode_huffman8x8_wide.
int rst_jpeg_encode_huffman_prepared(const int16_t block[64], const RstJPEGHuffmanBlockPrep* prep,
                                     uint8_t* dst, int32_t* pos, int16_t* dc_pred,
                                     const RstJPEGHuffmanEncodeSpec* dc,
                                     const RstJPEGHuffmanEncodeSpec* ac,
                                     RstJPEGHuffmanState* state);
// Writes the pending bits padded with 1 bits and empties the state.
void rst_jpeg_encode_huffman_flush(uint8_t* dst, int32_t* pos, RstJPEGHuffmanState* state);

// MCU colour conversion from interleaved RGB (the JFIF equations in 16-bit
// fixed point) with level shift and chroma sub-sampling. src is the MCU's
// top-left pixel, step the distance between lines in bytes. Blocks go to dst
// in MCU order: the Y blocks in raster order, then Cb, then Cr.
//   444: 8 x 8 pixels, 3 blocks; 422: 16 x 8 pixels, 4 blocks (2 Y);
//   420: 16 x 16 pixels, 6 blocks (4 Y), chroma averaged over 2 x 2.
void rst_jpeg_rgb_to_ycbcr444_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb_to_ycbcr422_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb_to_ycbcr420_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
// The same with the imaging library's own RGB to YCbCr matrix (12 fraction
// bits, as its colour transform converts): the samples of lines converted by
// the transform first and then sub-sampled.
void rst_jpeg_rgb12_to_ycbcr444_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb12_to_ycbcr422_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_rgb12_to_ycbcr420_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
// One line of n pixels by the library's matrix into three sample lines.
void rst_jpeg_rgb12_to_planes(const uint8_t* src, int n, uint8_t* y, uint8_t* cb, uint8_t* cr);
// The luminance of n interleaved RGB pixels by the JFIF equation (the Y of
// the conversions above).
void rst_jpeg_rgb_to_luma(const uint8_t* src, int n, uint8_t* y);
// The same without colour conversion: the three components as they are.
void rst_jpeg_sample_down444_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_sample_down422_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
void rst_jpeg_sample_down420_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst);
