/*
 * Keeps the constant kernel tables and chooses among them. The AVX2 table is offered only in x86
 * builds on a processor that reports AVX2; otherwise null is offered beside the portable table.
 */
#include "imaging/geometry/rotate90_kernels.h"

#include "imaging/core/cpu_features.h"
#include "imaging/geometry/rotate90_tile.h"

namespace {

void turn3_portable(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src, ptrdiff_t src_line,
                    ptrdiff_t src_step, int lines, int count) {
    rst_turn_pixels_portable<3>(dst, dst_line, src, src_line, src_step, lines, count);
}

const RstTurnKernels kPortable = {turn3_portable, "portable"};
#if defined(__x86_64__) || defined(__i386__)
const RstTurnKernels kAvx2 = {rst_turn3_avx2, "avx2"};
#endif

} // namespace

const RstTurnKernels& rst_turn_portable_kernels() {
    return kPortable;
}

const RstTurnKernels* rst_turn_avx2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        return &kAvx2;
    }
#endif
    return nullptr;
}

const RstTurnKernels& rst_turn_choose_kernels() {
    return rst_choose_kernels(nullptr, kPortable, {rst_turn_avx2_kernels()});
}

const RstTurnKernels& rst_turn_kernels() {
    // The static makes the choice once, even when several threads arrive together; later calls
    // just return the same reference.
    static const RstTurnKernels& chosen = rst_turn_choose_kernels();
    return chosen;
}
