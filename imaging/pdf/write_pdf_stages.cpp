#include "imaging/pdf/write_pdf_stages.h"

#include <algorithm>

#include "imaging/bilevel/encode_mh.h"
#include "imaging/core/chain_top.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/geometry/rotate90.h"
#include "imaging/geometry/scale.h"
#include "imaging/pixel/convert_bits_1_to_8.h"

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
    switch (encode_type) {
    case RST_ENCODE_MH:
        return RstEncodeMH::create(input);
    case RST_ENCODE_MR:
        return RstEncodeMR::create(input);
    case RST_ENCODE_MMR:
        return RstEncodeMMR::create(input);
    default:
        rst_report(RST_E_HEADER, "RstWritePDF::create()");
        return nullptr;
    }
}

RstRoot* rst_write_pdf_divide(RstRoot* input, int mode, int lines) {
    // A failure below must leave the input to the caller's chain.
    RstInputGuard guard(input);
    RstRoot* split = RstDivide::create(input, mode, lines);
    if (!split) {
        return nullptr;
    }
    auto* divide = static_cast<RstDivide*>(split);
    RstRoot* reader = divide->create_reader();
    // The reader keeps the splitter; the creator's reference goes either way.
    divide->end();
    if (!reader) {
        return nullptr;
    }
    guard.disarm();
    return reader;
}

RstRoot* rst_write_pdf_divide_reader(RstRoot* divide) {
    auto* reader = dynamic_cast<RstDivideReader*>(divide);
    return reader ? reader->divide()->create_reader() : nullptr;
}

RstRoot* rst_write_pdf_thumbnail_geometry(RstRoot* image, const RstPDFThumbnailPlan& plan,
                                          uint32_t rotation) {
    RstInputGuard guard(image);
    RstChainTop chain(image);
    RstHeader h(*image);
    if (h.bits == 1 && !chain.push(RstConvertBits1To8::create(chain.get(), 0, 255))) {
        return nullptr;
    }
    if (plan.factor > 1 &&
        !chain.push(RstScaleIAR::create(chain.get(), plan.factor, plan.factor))) {
        return nullptr;
    }
    if (!chain.push(RstScaleLI::create(chain.get(), int32_t(plan.width), plan.height)) ||
        !chain.push(RstRotate90::create(chain.get(), int32_t(rotation % 360), true))) {
        return nullptr;
    }
    guard.disarm();
    return chain.release();
}
