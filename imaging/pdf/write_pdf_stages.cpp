#include "imaging/pdf/write_pdf_stages.h"

#include <algorithm>

#include "imaging/core/status.h"

RstPDFThumbnailPlan rst_pdf_thumbnail_plan(uint32_t width, uint32_t height) {
    RstPDFThumbnailPlan plan;
    if (width == 0 || height == 0) {
        return plan;
    }
    if (width > height) {
        plan.width = 105;
        plan.height = std::max<uint32_t>(1, height * 105 / width);
    } else {
        plan.height = 105;
        plan.width = std::max<uint32_t>(1, width * 105 / height);
    }
    uint32_t factor = height / 105;
    factor = std::min({factor, width / plan.width, height / plan.height});
    plan.factor = std::max<uint32_t>(1, factor);
    return plan;
}

RstRoot* rst_write_pdf_ccitt_encoder(RstRoot* input, int encode_type) {
    // RstEncodeMH, RstEncodeMR and RstEncodeMMR over `input`, by type.
    (void)input;
    (void)encode_type;
    rst_report(RST_E_OPTION, "RstWritePDF::create() - CCITT coding is not supported.");
    return nullptr;
}

RstRoot* rst_write_pdf_divide(RstRoot* input, int mode, int lines) {
    // RstDivide::create(input, mode, lines) once the splitter exists.
    (void)mode;
    (void)lines;
    return input;
}

RstRoot* rst_write_pdf_divide_reader(RstRoot* divide) {
    // RstDivide::create_reader on the splitter.
    (void)divide;
    return nullptr;
}

RstRoot* rst_write_pdf_thumbnail_geometry(RstRoot* image, const RstPDFThumbnailPlan& plan,
                                          uint32_t rotation) {
    // For a 1-bit image RstConvertBits1To8(image, 0, 255); then, for a factor
    // above 1, RstScaleIAR(factor, factor); RstScaleLI(width, height);
    // RstRotate90(rotation, 1).
    (void)image;
    (void)plan;
    (void)rotation;
    return nullptr;
}
