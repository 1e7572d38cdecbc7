// The JPEG-domain conversion of Y, Cb, Cr into RGB, the inner loop of every
// decoded colour page: the table forms here, vector forms per instruction
// set in simd/, one table of kernels chosen once per process for the best
// the processor has (RST_PORTABLE=1, or its older name RST_COLOR_PORTABLE=1,
// holds it to the table forms). Every form gives the same bytes: the JFIF
// equations, each offset rounded half up from its exact decimal
// coefficients, then added to Y and clipped to 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

// Chroma at half width, where one row of chroma serves two lines of Y
// (4:2:0), is worked out once for both: the first line's conversion can
// leave the offsets its chroma gives each pixel's Y for R, G and B, each
// split into the byte of its positive part and the byte of its negative part
// (one of them 0), and the second line takes them with a saturating add of
// the one and subtract of the other, which is the clipped sum. The offsets
// lie in groups of 32 pixels, 192 bytes a group: for R, G and B in turn 32
// bytes of positive parts, then 32 of negative parts, byte k of each for
// pixel k of the group. Positions of the last group past the row are not
// written.
constexpr size_t rst_ycbcr_offsets_bytes(size_t pixels) {
    return (pixels + 31) / 32 * 192;
}

struct RstYCbCrKernels {
    // `pixels` pixels of three planes into `rgb` (3 bytes a pixel).
    void (*planar)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                   size_t pixels);
    // The same with Cb and Cr at half the width of Y: pixel i takes chroma
    // sample i / 2 (chroma replicated across each pair of pixels, whose
    // offsets are then worked out once for both). Where `offsets` is not
    // null, also leaves there the offsets of this chroma (laid out as above,
    // rst_ycbcr_offsets_bytes(pixels) bytes).
    void (*planar_h2)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                      size_t pixels, uint8_t* offsets);
    // `pixels` pixels of Y with the offsets planar_h2 left into `rgb`: byte
    // for byte what planar_h2 gives on the chroma they came from.
    void (*with_offsets)(const uint8_t* y, const uint8_t* offsets, uint8_t* rgb, size_t pixels);
    // `pixels` interleaved Y, Cb, Cr pixels into `rgb`, which may be `ycc`
    // itself (in place) and otherwise does not overlap it.
    void (*interleaved)(const uint8_t* ycc, uint8_t* rgb, size_t pixels);
    const char* name;
};

// The kernels for this processor (decided once).
const RstYCbCrKernels& rst_ycbcr_kernels();
// The choice itself, asked afresh (tests of the switch).
const RstYCbCrKernels& rst_ycbcr_choose_kernels();
const RstYCbCrKernels& rst_ycbcr_portable_kernels();
// Null where the processor lacks AVX2 (with FMA), or SSSE3.
const RstYCbCrKernels* rst_ycbcr_avx2_kernels();
const RstYCbCrKernels* rst_ycbcr_ssse3_kernels();

// The table forms.
void rst_ycbcr_to_rgb_portable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                               size_t pixels);
void rst_ycbcr_h2_to_rgb_portable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* rgb, size_t pixels, uint8_t* offsets);
void rst_ycbcr_interleaved_to_rgb_portable(const uint8_t* ycc, uint8_t* rgb, size_t pixels);
void rst_ycbcr_with_offsets_portable(const uint8_t* y, const uint8_t* offsets, uint8_t* rgb,
                                     size_t pixels);

#if defined(__x86_64__) || defined(__i386__)
// AVX2: sixteen pixels a step (32 with chroma at half width).
void rst_ycbcr_to_rgb_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                           size_t pixels);
void rst_ycbcr_h2_to_rgb_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                              size_t pixels, uint8_t* offsets);
void rst_ycbcr_interleaved_to_rgb_avx2(const uint8_t* ycc, uint8_t* rgb, size_t pixels);
void rst_ycbcr_with_offsets_avx2(const uint8_t* y, const uint8_t* offsets, uint8_t* rgb,
                                 size_t pixels);
// SSSE3, for processors without AVX2: the same steps at half the width.
void rst_ycbcr_to_rgb_ssse3(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                            size_t pixels);
void rst_ycbcr_h2_to_rgb_ssse3(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                               size_t pixels, uint8_t* offsets);
void rst_ycbcr_interleaved_to_rgb_ssse3(const uint8_t* ycc, uint8_t* rgb, size_t pixels);
void rst_ycbcr_with_offsets_ssse3(const uint8_t* y, const uint8_t* offsets, uint8_t* rgb,
                                  size_t pixels);
#endif
