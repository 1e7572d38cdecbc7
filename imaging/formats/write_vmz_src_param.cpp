/*
 * Checks one page's parameters before any node is built from them.
 */
#include "imaging/formats/write_vmz_src_param.h"

namespace {

// Written so that a NaN fails every comparison.
bool scale_ok(float s) {
    return s >= 8.0f && s <= 400.0f;
}

// 50 dpi at 400 percent gives exactly 12.5 and passes; 49 dpi gives 12.25 and fails. A zero or
// negative resolution fails too, as valid() has already checked that the scale is positive.
bool axis_ok(float resolution, float scale) {
    return double(resolution) * 100.0 / double(scale) >= 12.5;
}

} // namespace

bool RstWriteVMZSRCParam::valid() const {
    return scale_ok(x_scale) && scale_ok(y_scale) && rotation % 90 == 0 && rotation <= 359 &&
           left <= kMaxMargin && top <= kMaxMargin && right <= kMaxMargin && bottom <= kMaxMargin &&
           (bilevel_coding == 1 || bilevel_coding == 3) && jpeg_quality <= 100 &&
           axis_ok(x_resolution, x_scale) && axis_ok(y_resolution, y_scale);
}
