#include "imaging/color/ycbcr_conversion.h"

#include <cstdlib>
#include <new>

#include "imaging/color/ipp_primitives.h"
#include "imaging/color/transform_color_matrix.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

const RstDoubleMatrix& rst_rgb_to_ycbcr_matrix() {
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

RstTransformColorYCbCrToRGBByIPP::~RstTransformColorYCbCrToRGBByIPP() {
    for (uint8_t* p : planes_) {
        std::free(p);
    }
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
    RstHeader h(*input());
    width_ = h.width;
    for (uint8_t*& p : planes_) {
        p = static_cast<uint8_t*>(std::malloc(width_ > 0 ? size_t(width_) : 1));
        if (!p) {
            rst_report(RST_E_NOMEM, "RstTransformColorYCbCrToRGBByIPP::initiate ()");
            return false;
        }
    }
    return true;
}

int RstTransformColorYCbCrToRGBByIPP::read(uint8_t* line) {
    int n = input_reader()->read(line);
    if (n != 3 * width_) {
        return 0;
    }
    for (int i = 0; i < width_; ++i) {
        planes_[0][i] = line[3 * i];
        planes_[1][i] = line[3 * i + 1];
        planes_[2][i] = line[3 * i + 2];
    }
    const uint8_t* const planes[3] = {planes_[0], planes_[1], planes_[2]};
    if (rst_ipp_ycbcr_to_rgb_row(planes, n, line, width_, width_) != 1) {
        return 0;
    }
    return n;
}
