// The MCU colour conversion kernels as templates, compiled once portably and
// once for AVX2 (simd/color_mcu_avx2.cpp); integer arithmetic only, so both
// give the same samples. Included inside each translation unit's own
// anonymous namespace.
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

constexpr int32_t kYR = 19595, kYG = 38470, kYB = 7471;
constexpr int32_t kCbR = 11059, kCbG = 21709, kHalfScale = 32768;
constexpr int32_t kCrG = 27439, kCrB = 5329;
constexpr int32_t kYBias = 1 << 15;
constexpr int32_t kCBias = (128 << 16) + (1 << 15) - 1;

// The imaging library's own RGB to YCbCr matrix (its colour transform) in
// 12 fraction bits: the coefficients truncated toward zero, the 0.5 offset
// of the chroma rows times 255, rounded to nearest. No sum leaves 0..255 x
// 4096, so the transform's clipping never acts.
constexpr int32_t kMYR = 1223, kMYG = 2403, kMYB = 468;
constexpr int32_t kMCbR = -691, kMCbG = -1356, kMCrG = -1713, kMCrB = -334, kMHalf = 2048;
constexpr int32_t kMBias = 1 << 11;
constexpr int32_t kMCBias = 2048 * 255 + kMBias;

inline uint8_t jfif_luma(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>((kYR * r + kYG * g + kYB * b + kYBias) >> 16);
}

// Conversions: 0 none, 1 the JFIF equations, 2 the library's matrix.
// Converts one line of n pixels into three sample lines.
template <int Convert>
inline void convert_line(const uint8_t* src, int n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    for (int i = 0; i < n; ++i) {
        int32_t r = src[3 * i], g = src[3 * i + 1], b = src[3 * i + 2];
        if (Convert == 2) {
            y[i] = static_cast<uint8_t>((kMYR * r + kMYG * g + kMYB * b + kMBias) >> 12);
            cb[i] = static_cast<uint8_t>((kMHalf * b + kMCbR * r + kMCbG * g + kMCBias) >> 12);
            cr[i] = static_cast<uint8_t>((kMHalf * r + kMCrG * g + kMCrB * b + kMCBias) >> 12);
        } else if (Convert == 1) {
            y[i] = jfif_luma(r, g, b);
            cb[i] = static_cast<uint8_t>((kHalfScale * b - kCbR * r - kCbG * g + kCBias) >> 16);
            cr[i] = static_cast<uint8_t>((kHalfScale * r - kCrG * g - kCrB * b + kCBias) >> 16);
        } else {
            y[i] = static_cast<uint8_t>(r);
            cb[i] = static_cast<uint8_t>(g);
            cr[i] = static_cast<uint8_t>(b);
        }
    }
}

template <int Convert> void mcu444(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    uint8_t y[8], cb[8], cr[8];
    for (int r = 0; r < 8; ++r) {
        convert_line<Convert>(src + r * step, 8, y, cb, cr);
        for (int i = 0; i < 8; ++i) {
            dst[r * 8 + i] = static_cast<int16_t>(y[i] - 128);
            dst[64 + r * 8 + i] = static_cast<int16_t>(cb[i] - 128);
            dst[128 + r * 8 + i] = static_cast<int16_t>(cr[i] - 128);
        }
    }
}

template <int Convert> void mcu422(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    uint8_t y[16], cb[16], cr[16];
    for (int r = 0; r < 8; ++r) {
        convert_line<Convert>(src + r * step, 16, y, cb, cr);
        for (int i = 0; i < 8; ++i) {
            dst[r * 8 + i] = static_cast<int16_t>(y[i] - 128);
            dst[64 + r * 8 + i] = static_cast<int16_t>(y[8 + i] - 128);
            int bias = i & 1;
            dst[128 + r * 8 + i] =
                static_cast<int16_t>(((cb[2 * i] + cb[2 * i + 1] + bias) >> 1) - 128);
            dst[192 + r * 8 + i] =
                static_cast<int16_t>(((cr[2 * i] + cr[2 * i + 1] + bias) >> 1) - 128);
        }
    }
}

template <int Convert> void mcu420(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    uint8_t y[2][16], cb[2][16], cr[2][16];
    for (int r = 0; r < 16; r += 2) {
        convert_line<Convert>(src + r * step, 16, y[0], cb[0], cr[0]);
        convert_line<Convert>(src + (r + 1) * step, 16, y[1], cb[1], cr[1]);
        int16_t* top = dst + (r < 8 ? 0 : 128);
        int yr = r & 7;
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < 8; ++i) {
                top[(yr + k) * 8 + i] = static_cast<int16_t>(y[k][i] - 128);
                top[64 + (yr + k) * 8 + i] = static_cast<int16_t>(y[k][8 + i] - 128);
            }
        }
        int cr_row = r / 2;
        for (int i = 0; i < 8; ++i) {
            int bias = 1 + (i & 1);
            int sb = cb[0][2 * i] + cb[0][2 * i + 1] + cb[1][2 * i] + cb[1][2 * i + 1];
            int sr = cr[0][2 * i] + cr[0][2 * i + 1] + cr[1][2 * i] + cr[1][2 * i + 1];
            dst[256 + cr_row * 8 + i] = static_cast<int16_t>(((sb + bias) >> 2) - 128);
            dst[320 + cr_row * 8 + i] = static_cast<int16_t>(((sr + bias) >> 2) - 128);
        }
    }
}

} // namespace
