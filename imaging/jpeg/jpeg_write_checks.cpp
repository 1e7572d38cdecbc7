/*
 * Holds the writers' default options and the tests of what can be coded, which depend on their
 * arguments alone.
 */
#include "imaging/jpeg/jpeg_write_checks.h"

#include "imaging/jpeg/jpeg_engine.h"

RstWriteJPEGOption rst_jpeg_default_write_option() {
    return RstWriteJPEGOption(200, 200, 75, RST_JPEG_SAMPLING_444);
}

RstEncodeJPEGOption rst_jpeg_default_encode_option() {
    return RstEncodeJPEGOption(75, RST_JPEG_SAMPLING_422);
}

bool rst_jpeg_codable_header(const RstHeader& h) {
    return h.bits == 8 && (h.samples == 1 || h.samples == 3) &&
           h.sample_format == RST_SAMPLE_UINT && h.encoding_form == RST_FORM_RAW &&
           h.colormap.is_null();
}

// Both quality bounds are accepted; the sampling isn't tested, so a true result says nothing about
// it.
bool rst_jpeg_codable_option(const RstEncodeJPEGOption& o) {
    return o.quality >= 0 && o.quality <= 100 &&
           (o.rgb_conversion == RST_JPEG_RGB_NONE || o.rgb_conversion == RST_JPEG_RGB_MATRIX12);
}
