// SIMD forms of the pixel operations' inner loops, chosen once at run time
// by the portable code, which handles what they leave over.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
// Packs the leading multiple of 32 of n bytes as rst_pack_greater_than does
// (little-endian host); returns the bytes it consumed.
size_t rst_pack_greater_than_avx2(const uint8_t* in, size_t n, uint8_t t, uint8_t* out);
#endif

// True when the processor runs the AVX2 forms.
bool rst_pixel_simd_avx2();
