#pragma once

// Which vector instruction sets this processor offers, asked once, so that
// every kernel family chooses its forms by the same answer.
enum class RstCpuFeature { sse2, ssse3, avx2 };

bool rst_cpu_has(RstCpuFeature feature);

// True when the environment holds the kernel families to their portable
// forms (tests, comparisons, timings): RST_PORTABLE is exactly "1", or the
// family's older switch `alias` (RST_JPEG_PORTABLE, RST_COLOR_PORTABLE; null
// for none), kept as another name for it, is.
bool rst_portable_forced(const char* alias);
