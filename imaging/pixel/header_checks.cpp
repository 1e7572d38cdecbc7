/*
 * Plain field comparisons on header copies, with which a caller can refuse inputs that do not fit
 * together.
 */
#include "imaging/pixel/header_checks.h"

bool rst_headers_match_for_filter(RstHeader h, int bits, int samples) {
    return h.bits == bits && h.samples == samples && h.sample_format == RST_SAMPLE_UINT &&
           h.encoding_form == RST_FORM_RAW && !h.has_colormap();
}

bool rst_headers_same_size(RstHeader a, RstHeader b) {
    return a.width == b.width && a.height == b.height;
}
