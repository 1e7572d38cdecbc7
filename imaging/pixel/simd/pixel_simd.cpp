#include "imaging/pixel/simd/pixel_simd.h"

#include "imaging/core/cpu_features.h"

bool rst_pixel_simd_avx2() {
    return rst_cpu_has(RstCpuFeature::avx2);
}
