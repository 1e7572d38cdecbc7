/*
 * Gathers the JPEG block routines into constant tables of function pointers, one per instruction
 * set, and picks the table the codec calls through. The AVX2 and SSE2 accessors return null where
 * their set cannot be used, and the choice is made from what they return, with the portable table
 * as fallback. One entry point repeats that choice on each call, another keeps the first result
 * for the life of the process.
 */
#include "imaging/jpeg/simd/jpeg_simd.h"

#include "imaging/core/cpu_features.h"
#include "imaging/jpeg/jpeg_idct.h"

// Also finishes the last width % 16 pixels of the AVX2 form, which stops at an even x, so the
// chroma pairing carries on unbroken. With shift 1, pixel 5 takes chroma sample 2 and fills bytes
// 15 to 17; an odd width of 5 reads three chroma samples.
void rst_jpeg_interleave_ycc(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* line,
                             int width, int shift) {
    for (int x = 0; x < width; ++x) {
        line[3 * x] = y[x];
        line[3 * x + 1] = cb[x >> shift];
        line[3 * x + 2] = cr[x >> shift];
    }
}

namespace {

void fdct_int_pair_portable(int16_t* a, const RstJPEGFwdQuantTable* ta, int16_t* b,
                            const RstJPEGFwdQuantTable* tb) {
    rst_jpeg_dct_quant_fwd8x8_int(a, ta);
    rst_jpeg_dct_quant_fwd8x8_int(b, tb);
}

// Entries are matched to RstJPEGKernels by position, so a field added there needs its entry at the
// same place in each table. The last four share one type: swapping them would still compile.
const RstJPEGKernels kPortable = {
    rst_jpeg_dct_quant_fwd8x8_int,
    fdct_int_pair_portable,
    rst_jpeg_encode_huffman8x8,
    {rst_jpeg_rgb_to_ycbcr444_mcu, rst_jpeg_rgb_to_ycbcr422_mcu, rst_jpeg_rgb_to_ycbcr420_mcu},
    "portable",
    rst_jpeg_idct_islow,
    {rst_jpeg_rgb12_to_ycbcr444_mcu, rst_jpeg_rgb12_to_ycbcr422_mcu,
     rst_jpeg_rgb12_to_ycbcr420_mcu},
    rst_jpeg_interleave_ycc,
    rst_jpeg_idct_islow_quant,
    rst_jpeg_idct_aan_quant,
    rst_jpeg_idct_4x4_quant,
    rst_jpeg_idct_2x2_quant,
};

#if defined(__x86_64__) || defined(__i386__)
const RstJPEGKernels kAvx2 = {
    rst_jpeg_dct_quant_fwd8x8_int_avx2,
    rst_jpeg_dct_quant_fwd8x8x2_int_avx2,
    rst_jpeg_encode_huffman8x8_avx2,
    {rst_jpeg_rgb_to_ycbcr444_mcu_avx2, rst_jpeg_rgb_to_ycbcr422_mcu_avx2,
     rst_jpeg_rgb_to_ycbcr420_mcu_avx2},
    "avx2",
    rst_jpeg_idct_islow_avx2,
    {rst_jpeg_rgb12_to_ycbcr444_mcu_avx2, rst_jpeg_rgb12_to_ycbcr422_mcu_avx2,
     rst_jpeg_rgb12_to_ycbcr420_mcu_avx2},
    rst_jpeg_interleave_ycc_avx2,
    rst_jpeg_idct_islow_quant_avx2,
    rst_jpeg_idct_aan_quant_avx2,
    rst_jpeg_idct_4x4_quant_avx2,
    rst_jpeg_idct_2x2_quant_avx2,
};
#endif

#if defined(__SSE2__)
// Processors without AVX2: the SSE2 block transform and the wide Huffman
// coder and the dequantising integer inverse DCT; colour
// conversion, the 32-bit and AAN inverse DCTs (SSE2 has no 32-bit
// multiply), the reduced ones and the decoder's interleave stay portable.
const RstJPEGKernels kSse2 = {
    rst_jpeg_dct_quant_fwd8x8_int_sse2,
    rst_jpeg_dct_quant_fwd8x8x2_int_sse2,
    rst_jpeg_encode_huffman8x8_wide,
    {rst_jpeg_rgb_to_ycbcr444_mcu, rst_jpeg_rgb_to_ycbcr422_mcu, rst_jpeg_rgb_to_ycbcr420_mcu},
    "sse2",
    rst_jpeg_idct_islow,
    {rst_jpeg_rgb12_to_ycbcr444_mcu, rst_jpeg_rgb12_to_ycbcr422_mcu,
     rst_jpeg_rgb12_to_ycbcr420_mcu},
    rst_jpeg_interleave_ycc,
    rst_jpeg_idct_islow_quant_sse2,
    rst_jpeg_idct_aan_quant,
    rst_jpeg_idct_4x4_quant,
    rst_jpeg_idct_2x2_quant,
};
#endif

} // namespace

const RstJPEGKernels& rst_jpeg_choose_kernels() {
    return rst_choose_kernels("RST_JPEG_PORTABLE", kPortable,
                              {rst_jpeg_avx2_kernels(), rst_jpeg_sse2_kernels()});
}

const RstJPEGKernels& rst_jpeg_portable_kernels() {
    return kPortable;
}

const RstJPEGKernels* rst_jpeg_avx2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    // The table is built into every x86 build, so this run-time test is what keeps AVX2
    // instructions off processors without them.
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        return &kAvx2;
    }
#endif
    return nullptr;
}

const RstJPEGKernels* rst_jpeg_sse2_kernels() {
#if defined(__SSE2__)
    // No run-time test: a build targeting SSE2 already requires it of the processor.
    return &kSse2;
#else
    return nullptr;
#endif
}

const RstJPEGKernels& rst_jpeg_kernels() {
    // The static is initialised on the first call only, even with several threads calling at once.
    static const RstJPEGKernels& chosen = rst_jpeg_choose_kernels();
    return chosen;
}
