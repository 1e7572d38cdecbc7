/*
 * Derives the coloured-paper settings that depend on the resolution.
 */
#include "imaging/mrc/mrc_param.h"

// Integer arithmetic: 300 dpi gives window 4500 / 40 + 1 = 113 and speck size 1100 / 400 = 2, so
// an overlap of 75 becomes 56.
RstYorveParam::RstYorveParam(uint32_t resolution, uint32_t strip_height, uint32_t overlap,
                             uint8_t dark_threshold, int32_t contour_tolerance,
                             int32_t contour_percent, int32_t strip_mode, int32_t close_radius)
    : strip_height(strip_height), overlap(overlap), resolution(resolution),
      dark_threshold(dark_threshold), contour_tolerance(contour_tolerance),
      contour_percent(contour_percent), strip_mode(strip_mode), close_radius(close_radius),
      window(resolution * 15 / 40 + 1), speck_size((resolution * 3 + 200) / 400) {
    // 75 is the default overlap, half a window; at 400 dpi it is that already.
    if (overlap == 75 && resolution != 400) {
        this->overlap = window / 2;
    }
}
