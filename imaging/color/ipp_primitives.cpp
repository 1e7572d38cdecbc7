/*
 * Converts 8-bit YCbCr rows to RGB by adding table offsets to luma, and chooses between the
 * portable routines and vector versions for the running CPU. The offsets come from one table set,
 * built on first use and read-only afterwards. The half-width chroma routine can also save its
 * offsets, which the with_offsets routine then applies to another luma row without touching chroma
 * again. Row callers go through rst_ycbcr_kernels(), which makes its choice once.
 */
#include "imaging/color/ipp_primitives.h"

#include <atomic>

#include "imaging/color/ycbcr_rgb_kernels.h"
#include "imaging/core/cpu_features.h"

namespace {

// floor(n / d) for d > 0.
constexpr int floor_div(int n, int d) {
    // Integer division truncates toward zero, so negatives are negated and rounded up first:
    // floor_div(-7, 2) = -(8 / 2) = -4.
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The equations' coefficients are exact decimals: the tables hold the offsets
// added to Y, rounded exactly (halves up) from integer numerators.
struct YccTables {
    // The offsets run from -227 to 225 in the blue table, too wide for 8 bits.
    int16_t r_cr[256];
    int16_t b_cb[256];
    int16_t g[256 * 256]; // index cb * 256 + cr
    YccTables() {
        for (int v = 0; v < 256; ++v) {
            int c = v - 128;
            // Adding half the divisor before the floor rounds halves up, for negative values too:
            // v = 0 gives floor(-178956 / 1000) = -179.
            r_cr[v] = static_cast<int16_t>(floor_div(1402 * c + 500, 1000));
            b_cb[v] = static_cast<int16_t>(floor_div(1772 * c + 500, 1000));
        }
        for (int cb = 0; cb < 256; ++cb) {
            for (int cr = 0; cr < 256; ++cr) {
                // Both chroma terms are summed before the single rounding, which is why green
                // needs a table over cb and cr together; two separate tables would round twice.
                int n = -34414 * (cb - 128) - 71414 * (cr - 128) + 50000;
                g[cb * 256 + cr] = static_cast<int16_t>(floor_div(n, 100000));
            }
        }
    }
};

const YccTables& tables() {
    // A function-local static is built by the first caller while concurrent callers wait, so the
    // conversions work even if rst_ipp_init_once() was not called.
    static const YccTables t;
    return t;
}

std::atomic<bool> g_initialised{false};

inline uint8_t clip(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

int rst_ipp_init_once() {
    if (!g_initialised.exchange(true)) {
        (void)tables();
    }
    return 1;
}

void rst_ycbcr_to_rgb_portable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb,
                               size_t pixels) {
    const YccTables& t = tables();
    for (size_t i = 0; i < pixels; ++i) {
        const int yv = y[i];
        // Y is an integer, so adding it to a rounded offset gives the same result as rounding the
        // whole sum.
        rgb[3 * i] = clip(yv + t.r_cr[cr[i]]);
        rgb[3 * i + 1] = clip(yv + t.g[cb[i] * 256 + cr[i]]);
        rgb[3 * i + 2] = clip(yv + t.b_cb[cb[i]]);
    }
}

void rst_ycbcr_h2_to_rgb_portable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* rgb, size_t pixels, uint8_t* offsets) {
    const YccTables& t = tables();
    for (size_t i = 0; i < pixels; ++i) {
        const int yv = y[i];
        // Two neighbouring pixels share a chroma sample; an odd count reads (pixels + 1) / 2
        // samples from each chroma row.
        const size_t c = i / 2;
        const int o[3] = {t.r_cr[cr[c]], t.g[cb[c] * 256 + cr[c]], t.b_cb[cb[c]]};
        for (size_t k = 0; k < 3; ++k) {
            rgb[3 * i + k] = clip(yv + o[k]);
        }
        if (offsets) {
            // Each group of 32 pixels takes 192 bytes: for R, G and B in turn, 32 positive parts
            // and then 32 negative magnitudes. Pixel 33 starts at 192 + 1, so its green parts lie
            // at 257 and 289. The buffer must hold whole groups, even for a partial last one.
            uint8_t* group = offsets + i / 32 * 192 + i % 32;
            for (size_t k = 0; k < 3; ++k) {
                group[64 * k] = uint8_t(o[k] > 0 ? o[k] : 0);
                group[64 * k + 32] = uint8_t(o[k] < 0 ? -o[k] : 0);
            }
        }
    }
}

void rst_ycbcr_interleaved_to_rgb_portable(const uint8_t* ycc, uint8_t* rgb, size_t pixels) {
    const YccTables& t = tables();
    for (size_t i = 0; i < 3 * pixels; i += 3) {
        const int yv = ycc[i];
        const int cb = ycc[i + 1];
        const int cr = ycc[i + 2];
        rgb[i] = clip(yv + t.r_cr[cr]);
        rgb[i + 1] = clip(yv + t.g[cb * 256 + cr]);
        rgb[i + 2] = clip(yv + t.b_cb[cb]);
    }
}

void rst_ycbcr_with_offsets_portable(const uint8_t* y, const uint8_t* offsets, uint8_t* rgb,
                                     size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        // Must match the layout written by rst_ycbcr_h2_to_rgb_portable. At most one of the two
        // parts is nonzero, so adding one and subtracting the other restores the signed offset.
        const uint8_t* group = offsets + i / 32 * 192 + i % 32;
        for (size_t k = 0; k < 3; ++k) {
            rgb[3 * i + k] = clip(y[i] + group[64 * k] - group[64 * k + 32]);
        }
    }
}

namespace {

// The initialisers are positional: their order must follow the members of RstYCbCrKernels.
const RstYCbCrKernels kPortable = {rst_ycbcr_to_rgb_portable, rst_ycbcr_h2_to_rgb_portable,
                                   rst_ycbcr_with_offsets_portable,
                                   rst_ycbcr_interleaved_to_rgb_portable, "portable"};
#if defined(__x86_64__) || defined(__i386__)
const RstYCbCrKernels kAvx2 = {rst_ycbcr_to_rgb_avx2, rst_ycbcr_h2_to_rgb_avx2,
                               rst_ycbcr_with_offsets_avx2, rst_ycbcr_interleaved_to_rgb_avx2,
                               "avx2"};
const RstYCbCrKernels kSsse3 = {rst_ycbcr_to_rgb_ssse3, rst_ycbcr_h2_to_rgb_ssse3,
                                rst_ycbcr_with_offsets_ssse3, rst_ycbcr_interleaved_to_rgb_ssse3,
                                "ssse3"};
#endif

} // namespace

const RstYCbCrKernels& rst_ycbcr_portable_kernels() {
    return kPortable;
}

// Null when the CPU lacks the feature or the build is for another architecture, so the result
// needs a test before use.
const RstYCbCrKernels* rst_ycbcr_avx2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        return &kAvx2;
    }
#endif
    return nullptr;
}

const RstYCbCrKernels* rst_ycbcr_ssse3_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::ssse3)) {
        return &kSsse3;
    }
#endif
    return nullptr;
}

const RstYCbCrKernels& rst_ycbcr_choose_kernels() {
    return rst_choose_kernels("RST_COLOR_PORTABLE", kPortable,
                              {rst_ycbcr_avx2_kernels(), rst_ycbcr_ssse3_kernels()});
}

const RstYCbCrKernels& rst_ycbcr_kernels() {
    // The choice is made on the first call and kept for the life of the process.
    static const RstYCbCrKernels& chosen = rst_ycbcr_choose_kernels();
    return chosen;
}

int rst_ipp_ycbcr_to_rgb_row(const uint8_t* const planes[3], int /*src_step*/, uint8_t* dst,
                             int /*dst_step*/, int width) {
    // A width of 0 passes and answers 1 with nothing to convert.
    if (!planes || !planes[0] || !planes[1] || !planes[2] || !dst || width < 0) {
        return 0;
    }
    rst_ycbcr_kernels().planar(planes[0], planes[1], planes[2], dst, size_t(width));
    return 1;
}
