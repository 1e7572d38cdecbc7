// The byte swap of three-sample pixels (RGB to BGR and back), the one kernel
// of the channel reversal that whole pages pass through: scalar here, SIMD
// variants per instruction set in simd/, one dispatch picking the best the
// processor has (RST_PORTABLE=1, or its older name RST_COLOR_PORTABLE=1,
// holds it to the scalar form).
#pragma once

#include <cstddef>
#include <cstdint>

// Copies `pixels` three-byte groups from `src` to `dst` with bytes 0 and 2 of
// each swapped. `dst` may be `src` (in place); otherwise they do not overlap.
void rst_swap_rgb24(const uint8_t* src, uint8_t* dst, size_t pixels);

// The scalar kernel, for the dispatch and for tests that compare against it.
void rst_swap_rgb24_scalar(const uint8_t* src, uint8_t* dst, size_t pixels);

using RstSwapRGB24Kernel = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels);
// The kernel rst_swap_rgb24 runs, chosen at its first call; asked afresh here
// (tests of the switch).
RstSwapRGB24Kernel rst_swap_rgb24_choose_kernel();

#if defined(__x86_64__) || defined(__i386__)
// SSSE3: five pixels per shuffle.
void rst_swap_rgb24_ssse3(const uint8_t* src, uint8_t* dst, size_t pixels);
// AVX2: eight pixels per shuffle.
void rst_swap_rgb24_avx2(const uint8_t* src, uint8_t* dst, size_t pixels);
#endif
