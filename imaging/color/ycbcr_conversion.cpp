/*
 * Converts colours in both directions by different means. RGB to YCbCr is handed to a general
 * matrix node, while the way back is a node of its own that works line by line. That node needs
 * initiate() before read(), because it sets the width and finds out whether the input can deliver
 * RGB itself.
 */
#include "imaging/color/ycbcr_conversion.h"

#include <new>

#include "imaging/color/ipp_primitives.h"
#include "imaging/color/transform_color_matrix.h"
#include "imaging/color/ycbcr_rgb_kernels.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

const RstDoubleMatrix& rst_rgb_to_ycbcr_matrix() {
    // The last column shifts chroma to the middle of the range: white (1, 1, 1) gives Y = 1, and
    // Cb and Cr rows whose weights cancel, leaving 0.5.
    static const double v[16] = {0.298819,
                                 0.586814,
                                 0.114367,
                                 0.0,
                                 -0.1687036278006804,
                                 -0.33129637219931957,
                                 0.5,
                                 0.5,
                                 0.5,
                                 -0.4184468774824189,
                                 -0.08155312251758104,
                                 0.5,
                                 0.0,
                                 0.0,
                                 0.0,
                                 1.0};
    static const RstDoubleMatrix m(4, 4, v, true);
    return m;
}

RstRoot* rst_transform_rgb_to_ycbcr(RstRoot* input, const RstColorType* type) {
    return RstTransformColorMatrix::create(input, rst_rgb_to_ycbcr_matrix(), type);
}

RstRoot* RstTransformColorYCbCrToRGBByIPP::create(RstRoot* input, const RstColorType* type) {
    RstInputGuard guard(input);
    const char* place = "RstTransformColorYCbCrToRGBByIPP::create()";
    if (!input || !type) {
        rst_report(RST_E_INVALID, place);
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_FORM_RAW || h.bits != 8 || h.samples != 3 ||
        h.sample_format != RST_SAMPLE_UINT) {
        rst_report(RST_E_HEADER, place);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstTransformColorYCbCrToRGBByIPP(input, type), guard);
}

void RstTransformColorYCbCrToRGBByIPP::header(RstHeader& header) const {
    input()->header(header);
    header.color_type = color_type_;
}

bool RstTransformColorYCbCrToRGBByIPP::initiate() {
    rst_ipp_init_once();
    width_ = RstHeader(*input()).width;
    // Null when the input's reader offers no RGB of its own; read() then converts in place.
    rgb_source_ = dynamic_cast<RstYCbCrToRGBSource*>(input_reader());
    return true;
}

int RstTransformColorYCbCrToRGBByIPP::read(uint8_t* line) {
    if (rgb_source_) {
        const int n = rgb_source_->read_as_rgb(line);
        // Anything but a full line, errors included, becomes 0.
        return n == 3 * width_ ? n : 0;
    }
    int n = input_reader()->read(line);
    if (n != 3 * width_) {
        return 0;
    }
    // The interleaved kernel allows source and target to be the same buffer, so no second line is
    // needed.
    rst_ycbcr_kernels().interleaved(line, line, size_t(width_));
    return n;
}
