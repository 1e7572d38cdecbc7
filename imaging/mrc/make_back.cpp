/*
 * Builds the node chain that yields a page's background. create() checks both inputs and the mode,
 * then passes the mask through a holder to block_mode() or pixel_mode(), which stack conversions
 * on it and put the background maker on top. The holder is passed by reference, so create() can
 * tell from it after a failure how far the chain had got. Ownership moves upwards: a node is
 * released from its holder only once the node above it exists.
 */
#include "imaging/mrc/make_back.h"

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/mrc/expand_mask.h"
#include "imaging/mrc/expansion_filter1.h"
#include "imaging/mrc/generate_back_from_mask.h"
#include "imaging/mrc/generate_block_back_from_mask.h"
#include "imaging/pixel/convert_bits_1_to_8.h"

namespace {

const char* const kWhere = "RstMakeBack::create()";

// `node` over the held `input`, the holder moved on to it; false (the
// holder unchanged) when no node came.
bool over(RstNodePtr& holder, RstRoot* node) {
    if (!node) {
        return false;
    }
    // A create may hand back its own input when there is nothing to do; releasing and resetting
    // would be pointless then. Otherwise the new node holds the old one, so the old one is
    // released and not ended.
    if (node != holder.get()) {
        holder.release();
        holder.reset(node);
    }
    return true;
}

RstRoot* block_mode(RstRoot* image, RstNodePtr& mask) {
    if (!over(mask, RstExpansionFilter1::create(mask.get(), 1))) {
        return nullptr;
    }
    // The header is read from the dilated node and not from the mask, since its line form decides
    // whether a decoder is needed before the bits are widened.
    if (RstHeader(*mask.get()).encoding_form == RST_ENCODE_RLE_BILEVEL &&
        !over(mask, RstDecodeRLE::create(mask.get()))) {
        return nullptr;
    }
    if (!over(mask, RstConvertBits1To8::create(mask.get(), 0, 255))) {
        return nullptr;
    }
    RstRoot* back = RstGenerateBlockBackFromMask::create(image, mask.get(), 16, 16);
    // Released only when the layer has taken it; otherwise the chain stays with create(), which
    // ends it.
    if (back) {
        mask.release();
    }
    return back;
}

RstRoot* pixel_mode(RstRoot* image, RstNodePtr& mask) {
    if (!over(mask, RstConvertBits1To8::create(mask.get(), 0, 255))) {
        return nullptr;
    }
    auto* lines = static_cast<RstDivide*>(RstDivide::create(mask.get(), 2, 16));
    if (!lines) {
        return nullptr;
    }
    mask.release();
    mask.reset(lines); // ends it while no reader keeps it
    RstNodePtr first(lines->create_reader());
    RstNodePtr second(first ? lines->create_reader() : nullptr);
    if (!second) {
        return nullptr;
    }
    // From here the two readers keep the splitter, so the caller's holder is left empty.
    mask.release();
    RstNodePtr widened(RstExpandMask::create(first.get()));
    if (!widened) {
        return nullptr;
    }
    first.release();
    RstRoot* back =
        RstGenerateBackFromMask::create(image, widened.get(), second.get(), {5, 5, 2, 2});
    // Two holders are let go because the layer reads both: the widened mask and, beside it, the
    // plain one.
    if (back) {
        widened.release();
        second.release();
    }
    return back;
}

} // namespace

RstRoot* RstMakeBack::create(RstRoot* image, RstRoot* mask, int32_t mode) {
    RstInputGuard guard(image, mask);
    if (!rst_require_readers({image, mask}, kWhere)) {
        return nullptr;
    }
    const RstHeader i(*image), m(*mask);
    const bool mask_ok =
        m.bits == 1 && m.sample_format == RST_SAMPLE_UINT && !m.has_colormap() &&
        (m.encoding_form == RST_FORM_RAW || m.encoding_form == RST_ENCODE_RLE_BILEVEL) &&
        m.width == i.width && m.height == i.height;
    if (!mask_ok) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    // The mode is tested before the image, because the colour types allowed depend on it. A bad
    // mode with a bad image therefore reports RST_E_INVALID.
    if (mode != 0 && mode != 1) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    const RstColorType* t = i.color_type;
    // The colour type pointer is tested last here, so that the calls through t below never meet a
    // null.
    const bool plain = i.bits == 8 && i.sample_format == RST_SAMPLE_UINT && !i.has_colormap() && t;
    const bool image_ok =
        mode == 1 ? plain && (t->is_gray() || t == rst_color_type_itulab() || t->is_ycbcr())
                  : plain && t == rst_color_type_itulab();
    if (!image_ok) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    // The mask's chain, ended on the way out unless the layer takes it.
    RstNodePtr chain(mask);
    RstRoot* back = nullptr;
    if (mode == 1) {
        // Run-length masks are decoded up front only for mode 0; block_mode() dilates the mask in
        // the form it came.
        back = block_mode(image, chain);
    } else if (m.encoding_form != RST_ENCODE_RLE_BILEVEL ||
               over(chain, RstDecodeRLE::create(chain.get()))) {
        back = pixel_mode(image, chain);
    }
    if (!back) {
        // The mask itself goes back to the caller through the guard.
        if (chain.get() == mask) {
            chain.release();
        }
        return nullptr;
    }
    guard.disarm();
    return back;
}
