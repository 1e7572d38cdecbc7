/*
 * Swaps the outer bytes of three-byte pixels through a kernel chosen once to suit the processor.
 */
#include "imaging/color/reverse_channel_kernels.h"

#include "imaging/core/cpu_features.h"

void rst_swap_rgb24_scalar(const uint8_t* src, uint8_t* dst, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
        // Kept aside because, in place, the next store overwrites it.
        const uint8_t first = src[0];
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = first;
    }
}

RstSwapRGB24Kernel rst_swap_rgb24_choose_kernel() {
    if (rst_portable_forced("RST_COLOR_PORTABLE")) {
        return rst_swap_rgb24_scalar;
    }
#if defined(__x86_64__) || defined(__i386__)
    // Asked first, since a processor with AVX2 would normally pass the SSSE3 test too.
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        return rst_swap_rgb24_avx2;
    }
    if (rst_cpu_has(RstCpuFeature::ssse3)) {
        return rst_swap_rgb24_ssse3;
    }
#endif
    return rst_swap_rgb24_scalar;
}

void rst_swap_rgb24(const uint8_t* src, uint8_t* dst, size_t pixels) {
    // Initialised once, so later changes to the switch have no effect here.
    static const RstSwapRGB24Kernel kernel = rst_swap_rgb24_choose_kernel();
    kernel(src, dst, pixels);
}
