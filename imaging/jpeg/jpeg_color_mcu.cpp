// MCU colour conversion and sub-sampling with level shift. The YCbCr
// equations are the JFIF ones in 16-bit fixed point with the rounding that
// the common JPEG libraries use, and the 2:1 averages alternate their
// rounding bias from column to column, so a whole stream can be compared
// with theirs.
#include "imaging/jpeg/jpeg_primitives.h"

#include "imaging/jpeg/jpeg_color_mcu_impl.h"

void rst_jpeg_rgb_to_ycbcr444_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu444<true>(src, step, dst);
}
void rst_jpeg_rgb_to_ycbcr422_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu422<true>(src, step, dst);
}
void rst_jpeg_rgb_to_ycbcr420_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu420<true>(src, step, dst);
}
void rst_jpeg_rgb12_to_ycbcr444_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu444<2>(src, step, dst);
}
void rst_jpeg_rgb12_to_ycbcr422_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu422<2>(src, step, dst);
}
void rst_jpeg_rgb12_to_ycbcr420_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu420<2>(src, step, dst);
}
void rst_jpeg_rgb12_to_planes(const uint8_t* src, int n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    convert_line<2>(src, n, y, cb, cr);
}
void rst_jpeg_rgb_to_luma(const uint8_t* src, int n, uint8_t* y) {
    for (int i = 0; i < n; ++i) {
        y[i] = jfif_luma(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
    }
}
void rst_jpeg_sample_down444_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu444<false>(src, step, dst);
}
void rst_jpeg_sample_down422_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu422<false>(src, step, dst);
}
void rst_jpeg_sample_down420_mcu(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    mcu420<false>(src, step, dst);
}
