#pragma once

#include <initializer_list>

// Which vector instruction sets this processor offers, asked once, so that
// every kernel family chooses its forms by the same answer.
// avx2 stands for AVX2 with FMA.
enum class RstCpuFeature { sse2, ssse3, avx2 };

bool rst_cpu_has(RstCpuFeature feature);

// True when the environment holds the kernel families to their portable
// forms (tests, comparisons, timings): RST_PORTABLE is exactly "1", or the
// family's older switch `alias` (RST_JPEG_PORTABLE, RST_COLOR_PORTABLE; null
// for none), kept as another name for it, is.
bool rst_portable_forced(const char* alias);

// The one rule by which every kernel family chooses its forms: the portable
// ones when rst_portable_forced(alias), else the first of `vector_forms`
// (best first, null where this processor or build lacks it), else the
// portable ones.
template <class Kernels>
const Kernels& rst_choose_kernels(const char* alias, const Kernels& portable,
                                  std::initializer_list<const Kernels*> vector_forms) {
    if (rst_portable_forced(alias)) {
        return portable;
    }
    for (const Kernels* k : vector_forms) {
        if (k) {
            return *k;
        }
    }
    return portable;
}
