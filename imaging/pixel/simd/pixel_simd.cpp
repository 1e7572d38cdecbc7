/*
 * Holds one table of kernel pointers per instruction set and picks the one for this processor. The
 * SSE2 and AVX2 getters ask the processor first and give null where it lacks the set, so the
 * choice sees only tables that can run here. Callers of rst_pixel_kernels share a single choice
 * for the life of the process.
 */
#include "imaging/pixel/simd/pixel_simd.h"

#include "imaging/core/cpu_features.h"

namespace {

const RstPixelKernels kPortable = {rst_pack_greater_than_portable,
                                   rst_convolution_accumulate_taps_portable,
                                   rst_convolution_round_line_portable, "portable"};

#if defined(__x86_64__) || defined(__i386__)
// Processors without AVX2: the SSE2 packing; the convolution stays portable.
const RstPixelKernels kSse2 = {rst_pack_greater_than_sse2, rst_convolution_accumulate_taps_portable,
                               rst_convolution_round_line_portable, "sse2"};
const RstPixelKernels kAvx2 = {rst_pack_greater_than_avx2, rst_convolution_accumulate_taps_avx2,
                               rst_convolution_round_line_avx2, "avx2"};
#endif

} // namespace

const RstPixelKernels& rst_pixel_portable_kernels() {
    return kPortable;
}

const RstPixelKernels* rst_pixel_sse2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::sse2)) {
        return &kSse2;
    }
#endif
    // Also the answer on other architectures, where the vector tables are not compiled.
    return nullptr;
}

const RstPixelKernels* rst_pixel_avx2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        return &kAvx2;
    }
#endif
    return nullptr;
}

const RstPixelKernels& rst_pixel_choose_kernels() {
    // Either candidate may be null; the wider set is listed first.
    return rst_choose_kernels("RST_COLOR_PORTABLE", kPortable,
                              {rst_pixel_avx2_kernels(), rst_pixel_sse2_kernels()});
}

const RstPixelKernels& rst_pixel_kernels() {
    // Initialised on the first call, once even when threads race; later changes of the environment
    // do not reach it.
    static const RstPixelKernels& chosen = rst_pixel_choose_kernels();
    return chosen;
}
