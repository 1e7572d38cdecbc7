// The pixel move of the RGB quarter turns, tile by tile: the portable form
// of rotate90_tile.h here, an AVX2 form in simd/ that turns 8 x 8 blocks of
// three-byte pixels with byte shuffles, one dispatch picking the best the
// processor has (RST_PORTABLE=1 holds it to the portable form). Every form
// writes the bytes of the portable one and touches no byte outside the
// tile's pixels in the destination.
#pragma once

#include <cstddef>
#include <cstdint>

struct RstTurnKernels {
    // Three-byte pixel i of line k (k < lines, i < count) goes from
    // src + k * src_line + i * src_step to dst + k * dst_line + i * 3. The
    // source may be read up to one byte past a pixel (rst_turn_slack).
    void (*turn3)(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src, ptrdiff_t src_line,
                  ptrdiff_t src_step, int lines, int count);
    const char* name;
};

// The kernels for this processor, decided at the first call.
const RstTurnKernels& rst_turn_kernels();
// The choice itself, asked afresh (tests of the switch).
const RstTurnKernels& rst_turn_choose_kernels();
const RstTurnKernels& rst_turn_portable_kernels();
// Null when the processor lacks AVX2.
const RstTurnKernels* rst_turn_avx2_kernels();

#if defined(__x86_64__) || defined(__i386__)
void rst_turn3_avx2(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src, ptrdiff_t src_line,
                    ptrdiff_t src_step, int lines, int count);
#endif
