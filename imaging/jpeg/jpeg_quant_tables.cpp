// Quantisation tables: the example tables, the quality scale and the
// process-wide base pair kept for callers that set it before an encoder.
#include <cstring>
#include <mutex>

#include "imaging/jpeg/jpeg_engine.h"

namespace {

const int32_t kStdLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

const int32_t kStdChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Guards both base tables below. It isn't recursive, so code that holds it must not call another
// function here that locks it.
std::mutex g_base_mutex;
// Starts out with the same values as kStdLuminance, so a copy taken before any set call yields the
// example tables. Entries are in row order, not zig-zag.
int32_t g_base_luminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
int32_t g_base_chrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

} // namespace

const int32_t* rst_jpeg_std_luminance_qtable() {
    return kStdLuminance;
}
const int32_t* rst_jpeg_std_chrominance_qtable() {
    return kStdChrominance;
}

// A null argument leaves that table as it was, so one table can be replaced alone. Non-null
// arguments must point to 64 entries. Both copies are made under one lock, so a concurrent reader
// never gets one new table and one old.
void rst_jpeg_set_base_quant_tables(const int32_t* luminance, const int32_t* chrominance) {
    std::lock_guard<std::mutex> lock(g_base_mutex);
    if (luminance) {
        std::memcpy(g_base_luminance, luminance, sizeof g_base_luminance);
    }
    if (chrominance) {
        std::memcpy(g_base_chrominance, chrominance, sizeof g_base_chrominance);
    }
}

void rst_jpeg_reset_base_quant_tables() {
    // The lock is taken inside the call; taking it here as well would lock the mutex twice on one
    // thread.
    rst_jpeg_set_base_quant_tables(kStdLuminance, kStdChrominance);
}

// Hands out copies, so later set calls don't change what the caller holds. Unlike the setter, it
// needs both pointers to be non-null.
void rst_jpeg_copy_base_quant_tables(int32_t luminance[64], int32_t chrominance[64]) {
    std::lock_guard<std::mutex> lock(g_base_mutex);
    std::memcpy(luminance, g_base_luminance, sizeof g_base_luminance);
    std::memcpy(chrominance, g_base_chrominance, sizeof g_base_chrominance);
}

int32_t rst_jpeg_scale_quant(int32_t base, int32_t quality) {
    // The scale is formed in single precision as it always has been: stored
    // files and their peers depend on the entries it decides (q 49: 25 -> 25).
    const float hundredth = 0.01f;
    // Rounding to float decides borderline entries: at quality 49 the double is just above 1.02
    // but the nearest float is just below, so base 25 gives 25.9999995 and truncates to 25, where
    // the unrounded double would give 26.
    float x =
        static_cast<float>(2.0 - static_cast<double>(2 * quality) * static_cast<double>(hundredth));
    double v = static_cast<double>(base) * static_cast<double>(x) + 0.5;
    // Tested before the cast, so that a large product never reaches the conversion to int32_t; 255
    // is the largest entry an 8-bit table holds.
    if (v >= 256.0) {
        return 255;
    }
    // At quality 100 the scale is almost 0, so a base of 16 gives about 0.5 and truncates to 0; it
    // is raised to 1 because a quantiser step can't be zero.
    int32_t r = static_cast<int32_t>(v);
    return r < 1 ? 1 : r;
}
