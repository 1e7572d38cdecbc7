/*
 * Applies a 3x3 matrix with offset to three sample planes and picks which implementation does so.
 * The kernel getters give null when the processor lacks their instructions, and the choice is
 * cached on the first call to rst_lab_kernels.
 */
#include "imaging/color/lab_kernels.h"

#include "imaging/core/cpu_features.h"

void rst_lab_matrix3_portable(const RstLabMatrix3& m, const int32_t* const in[3],
                              int32_t* const out[3], size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const double x[3] = {double(in[0][i]), double(in[1][i]), double(in[2][i])};
        int32_t y[3];
        for (int j = 0; j < 3; ++j) {
            double s = m.offset[j];
            s += m.c[j][0] * x[0];
            s += m.c[j][1] * x[1];
            s += m.c[j][2] * x[2];
            // Clipping comes before rounding, so truncation always acts on a non-negative sum and
            // rounds halves up. With max 255, a sum of 254.6 becomes 255.1 and then 255, while 300
            // gives 255 and -3 gives 0.
            s = s < 0.0 ? 0.0 : (s > m.max ? m.max : s);
            y[j] = int32_t(s + 0.5);
        }
        out[0][i] = y[0];
        out[1][i] = y[1];
        out[2][i] = y[2];
    }
}

namespace {

const RstLabKernels kPortable = {rst_lab_matrix3_portable, "portable"};

#if defined(__x86_64__) || defined(__i386__)
const RstLabKernels kSse2 = {rst_lab_matrix3_sse2, "sse2"};
const RstLabKernels kAvx2 = {rst_lab_matrix3_avx2, "avx2"};
#endif

} // namespace

const RstLabKernels& rst_lab_choose_kernels() {
    return rst_choose_kernels("RST_COLOR_PORTABLE", kPortable,
                              {rst_lab_avx2_kernels(), rst_lab_sse2_kernels()});
}

const RstLabKernels& rst_lab_portable_kernels() {
    return kPortable;
}

const RstLabKernels* rst_lab_sse2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::sse2)) {
        return &kSse2;
    }
#endif
    return nullptr;
}

const RstLabKernels* rst_lab_avx2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        return &kAvx2;
    }
#endif
    return nullptr;
}

const RstLabKernels& rst_lab_kernels() {
    // A function-local static is initialised once even when threads race here, so later changes to
    // the environment have no effect.
    static const RstLabKernels& chosen = rst_lab_choose_kernels();
    return chosen;
}
