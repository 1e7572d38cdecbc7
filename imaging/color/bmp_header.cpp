#include "imaging/color/bmp_header.h"

#include <cstdint>

uint32_t rst_bmp_dpi_to_ppm(uint32_t dpi) {
    double v = double(dpi) * 39.37007874015748 + 0.5;
    // Resolutions beyond the field's range keep its largest value.
    return v >= 4294967295.0 ? UINT32_MAX : uint32_t(v);
}

uint32_t rst_bmp_ppm_to_dpi(uint32_t ppm) {
    return uint32_t(double(ppm) * 0.0254 + 0.5);
}
