#pragma once

// Which vector instruction sets this processor offers, asked once, so that
// every kernel family chooses its forms by the same answer.
enum class RstCpuFeature { sse2, ssse3, avx2 };

bool rst_cpu_has(RstCpuFeature feature);

// True when the environment variable is exactly "1": the switch by which a
// kernel family is held to its portable forms (tests, comparisons).
bool rst_portable_forced(const char* variable);
