/*
 * Answers which vector instruction sets the processor offers and whether the environment asks for
 * portable code. The processor is asked on the first query and the answers are kept for the life
 * of the program; the environment is read at each call.
 */
#include "imaging/core/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Features {
    bool sse2 = false;
    bool ssse3 = false;
    bool avx2 = false;
};

Features ask() {
    // On builds for other processors the flags stay false.
    Features f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    f.sse2 = __builtin_cpu_supports("sse2") != 0;
    f.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    // Every processor with AVX2 has FMA too; the AVX2 kernels may use both.
    f.avx2 = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
#endif
    return f;
}

} // namespace

bool rst_cpu_has(RstCpuFeature feature) {
    static const Features f = ask();
    switch (feature) {
    case RstCpuFeature::sse2:
        return f.sse2;
    case RstCpuFeature::ssse3:
        return f.ssse3;
    case RstCpuFeature::avx2:
        return f.avx2;
    }
    return false;
}

namespace {

bool set_to_one(const char* variable) {
    const char* value = variable ? std::getenv(variable) : nullptr;
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace

bool rst_portable_forced(const char* alias) {
    return set_to_one("RST_PORTABLE") || set_to_one(alias);
}
