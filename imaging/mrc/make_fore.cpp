#include "imaging/mrc/make_fore.h"

#include <new>
#include <vector>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/mrc/generate_fore_from_mask.h"
#include "imaging/mrc/move_mid.h"
#include "imaging/mrc/shrink_mask.h"
#include "imaging/pixel/convert_bits_1_to_8.h"

RstRoot* RstMakeFore::create(RstRoot* image, RstRoot* mask, uint32_t reduction) {
    const char* where = "RstMakeFore::create()";
    RstInputGuard guard(image, mask);
    if (!rst_require_readers({image, mask}, where)) {
        return nullptr;
    }
    const RstHeader i(*image), m(*mask);
    const bool image_ok = i.sample_format == RST_SAMPLE_UINT && i.encoding_form == RST_FORM_RAW &&
                          !i.has_colormap() && i.bits == 8 && i.samples == 3 && i.color_type &&
                          (i.color_type->is_lab() || i.color_type->is_ycbcr());
    const bool mask_ok = m.sample_format == RST_SAMPLE_UINT && m.encoding_form == RST_FORM_RAW &&
                         !m.has_colormap() && m.bits == 1 && m.samples == 1;
    if (!image_ok || !mask_ok || i.width != m.width || i.height != m.height) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstNodePtr widened(RstConvertBits1To8::create(mask, 0, 255));
    if (!widened) {
        return nullptr;
    }
    auto* lines = static_cast<RstDivide*>(RstDivide::create(widened.get(), 2, 5));
    if (!lines) {
        return nullptr;
    }
    widened.release();
    RstNodePtr splitter(lines); // ends it while no reader keeps it
    RstNodePtr first(lines->create_reader());
    RstNodePtr second(first ? lines->create_reader() : nullptr);
    if (!second) {
        return nullptr;
    }
    splitter.release();
    RstNodePtr thinned(RstShrinkMask::create(first.get(), false));
    if (!thinned) {
        return nullptr;
    }
    first.release();
    RstNodePtr mid(RstMoveMid::create(second.get()));
    if (!mid) {
        return nullptr;
    }
    second.release();
    std::vector<RstRoot*> inputs;
    try {
        inputs = {image, thinned.get(), mid.get()};
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    const uint32_t side = block_size(reduction);
    RstRoot* fore = RstGenerateForeFromMask::create(inputs, side, side);
    if (!fore) {
        return nullptr;
    }
    thinned.release();
    mid.release();
    guard.disarm();
    return fore;
}
