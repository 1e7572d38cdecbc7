// The 3x3 matrix step of the fused sRGB to L*a*b* conversion, over three
// planes of samples: a portable kernel, SSE2 and AVX2 variants in simd/, and
// one choice per process of the best the processor has.
//
// Every kernel forms each output exactly as the double matrix transformers
// do (ct_matrix.h): the offset, plus the three products added in column
// order, clipped to 0..max and rounded by adding 0.5 and truncating. The
// SIMD kernels use the same IEEE double operations in the same order, lane by
// lane, and no fused multiply-add, so their sums are bit for bit those of the
// portable kernel and of the transformer chain.
#pragma once

#include <cstddef>
#include <cstdint>

struct RstLabMatrix3 {
    double c[3][3];   // in raw sample units
    double offset[3]; // 0 for a linear matrix
    double max;       // the output's largest sample
};

// out[j][i] from in[0..2][i]; `out` may be `in` (each pixel is read before it
// is written). Values are samples, 0..65535 in and 0..max out.
typedef void (*RstLabMatrixKernel)(const RstLabMatrix3& m, const int32_t* const in[3],
                                   int32_t* const out[3], size_t n);

struct RstLabKernels {
    RstLabMatrixKernel matrix3;
    const char* name;
};

// The kernels for this processor (decided once). Setting the environment
// variable RST_PORTABLE (or its older name RST_COLOR_PORTABLE) to 1 before
// the first call keeps the portable ones.
const RstLabKernels& rst_lab_kernels();
// The choice itself, asked afresh (tests of the switch).
const RstLabKernels& rst_lab_choose_kernels();
const RstLabKernels& rst_lab_portable_kernels();
// Null where the processor lacks the instruction set.
const RstLabKernels* rst_lab_sse2_kernels();
const RstLabKernels* rst_lab_avx2_kernels();

void rst_lab_matrix3_portable(const RstLabMatrix3& m, const int32_t* const in[3],
                              int32_t* const out[3], size_t n);
#if defined(__x86_64__) || defined(__i386__)
void rst_lab_matrix3_sse2(const RstLabMatrix3& m, const int32_t* const in[3], int32_t* const out[3],
                          size_t n);
void rst_lab_matrix3_avx2(const RstLabMatrix3& m, const int32_t* const in[3], int32_t* const out[3],
                          size_t n);
#endif
