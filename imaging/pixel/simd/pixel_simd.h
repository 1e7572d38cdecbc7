// The kernels of the pixel operations' inner loops: the packing of
// thresholded samples into bits and the line arithmetic of the convolution
// filter. One table per instruction set beside the portable one, chosen once
// per process: the AVX2 kernels where the processor has AVX2, else the SSE2
// ones where it has SSE2, the portable ones otherwise. Every kernel gives
// exactly the bytes of its portable counterpart.
#pragma once

#include <cstddef>
#include <cstdint>

struct RstPixelKernels {
    // Packs n bytes (n a multiple of 8) into n / 8 bytes, a bit set for each
    // byte greater than t, the first byte in the most significant bit.
    void (*pack_greater_than)(const uint8_t* in, size_t n, uint8_t t, uint8_t* out);
    // One pass of the convolution over n samples: up to three taps of a
    // window row (coefficients c[0..taps), their samples `pitch` bytes apart
    // from src) multiplied and added into the 32-bit sums, which the pass
    // sets (`set`) or adds to. No partial sum passes 32 bits: the filter
    // chose 32-bit sums only where they cannot.
    void (*accumulate_taps)(int32_t* sums, const uint8_t* src, size_t pitch, size_t n,
                            const int32_t* c, int taps, bool set);
    // line[i] = (sums[i] + 2048) >> 12, clamped to 0..255.
    void (*round_line)(const int32_t* sums, size_t n, uint8_t* line);
    const char* name;
};

// The kernels for this processor (decided once). Setting the environment
// variable RST_PORTABLE (or its older name RST_COLOR_PORTABLE) to 1 before
// the first call keeps the portable ones.
const RstPixelKernels& rst_pixel_kernels();
// The choice itself, asked afresh (tests of the switch).
const RstPixelKernels& rst_pixel_choose_kernels();
const RstPixelKernels& rst_pixel_portable_kernels();
// Null where the processor lacks the instruction set.
const RstPixelKernels* rst_pixel_sse2_kernels();
const RstPixelKernels* rst_pixel_avx2_kernels();

// The portable kernels.
void rst_pack_greater_than_portable(const uint8_t* in, size_t n, uint8_t t, uint8_t* out);
void rst_convolution_accumulate_taps_portable(int32_t* sums, const uint8_t* src, size_t pitch,
                                              size_t n, const int32_t* c, int taps, bool set);
void rst_convolution_round_line_portable(const int32_t* sums, size_t n, uint8_t* line);

#if defined(__x86_64__) || defined(__i386__)
// The vector kernels (callable only where the processor has the set).
void rst_pack_greater_than_sse2(const uint8_t* in, size_t n, uint8_t t, uint8_t* out);
void rst_pack_greater_than_avx2(const uint8_t* in, size_t n, uint8_t t, uint8_t* out);
void rst_convolution_accumulate_taps_avx2(int32_t* sums, const uint8_t* src, size_t pitch, size_t n,
                                          const int32_t* c, int taps, bool set);
void rst_convolution_round_line_avx2(const int32_t* sums, size_t n, uint8_t* line);
#endif
