#include "imaging/color/ipp_primitives.h"

#include <atomic>

namespace {

// floor(n / d) for d > 0.
constexpr int floor_div(int n, int d) {
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The equations' coefficients are exact decimals: the tables hold the offsets
// added to Y, rounded exactly (halves up) from integer numerators.
struct YccTables {
    int16_t r_cr[256];
    int16_t b_cb[256];
    int16_t g[256 * 256]; // index cb * 256 + cr
    YccTables() {
        for (int v = 0; v < 256; ++v) {
            int c = v - 128;
            r_cr[v] = static_cast<int16_t>(floor_div(1402 * c + 500, 1000));
            b_cb[v] = static_cast<int16_t>(floor_div(1772 * c + 500, 1000));
        }
        for (int cb = 0; cb < 256; ++cb) {
            for (int cr = 0; cr < 256; ++cr) {
                int n = -34414 * (cb - 128) - 71414 * (cr - 128) + 50000;
                g[cb * 256 + cr] = static_cast<int16_t>(floor_div(n, 100000));
            }
        }
    }
};

const YccTables& tables() {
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

int rst_ipp_ycbcr_to_rgb_row(const uint8_t* const planes[3], int /*src_step*/, uint8_t* dst,
                             int /*dst_step*/, int width) {
    if (!planes || !planes[0] || !planes[1] || !planes[2] || !dst || width < 0) {
        return 0;
    }
    const YccTables& t = tables();
    const uint8_t* y = planes[0];
    const uint8_t* cb = planes[1];
    const uint8_t* cr = planes[2];
    for (int i = 0; i < width; ++i) {
        int yv = y[i];
        dst[3 * i] = clip(yv + t.r_cr[cr[i]]);
        dst[3 * i + 1] = clip(yv + t.g[cb[i] * 256 + cr[i]]);
        dst[3 * i + 2] = clip(yv + t.b_cb[cb[i]]);
    }
    return 1;
}
