/*
 * Splits a colour page into a mask and one or two images. Each create() puts a splitter on the
 * page, turns one reader of it into a 1-bit mask, and puts a second splitter on that mask. One
 * mask reader becomes the first layer, and layer() gives each image maker its own reader of page
 * and mask. The layers returned thus share the splitters beneath them and draw on one pass over
 * the page. Finished layers wait in a holder, so a failure midway returns an empty vector.
 */
#include "imaging/mrc/make_mrc_layers.h"

#include "imaging/color/pixel_not.h"
#include "imaging/color/select_channel.h"
#include "imaging/core/color_type.h"
#include "imaging/core/compose.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/mrc/make_back.h"
#include "imaging/mrc/make_fore.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/mrc/tresk.h"
#include "imaging/pixel/convert_bits_24_to_8.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"

namespace {

// The checks every split makes of its page; false after a report.
bool page_ok(RstRoot* input, const char* where) {
    // Null is answered here with RST_E_NOMEM, before rst_require_reader() can report it in its own
    // way.
    if (!input) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    if (!rst_require_reader(input, where)) {
        return false;
    }
    const RstHeader h(*input);
    if (h.bits != 8 || h.samples != 3 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.has_colormap() ||
        h.color_type != rst_color_type_itulab()) {
        rst_report(RST_E_HEADER, where);
        return false;
    }
    return true;
}

// A layer maker over one reader of the page and one of the mask.
template <class Make> RstRoot* layer(RstDivide* page, RstDivide* mask, Make make) {
    // Both readers belong to this function until the maker has succeeded; after a failure the
    // holders end them on return.
    RstNodePtr image, bits;
    if (!rst_split_reader(page, image) || !rst_split_reader(mask, bits)) {
        return nullptr;
    }
    RstRoot* made = make(image.get(), bits.get());
    if (made) {
        image.release();
        bits.release();
    }
    return made;
}

} // namespace

std::vector<RstRoot*> RstMakeMRC3Layers::create(RstRoot* input, const RstMRCParam* param) {
    const char* where = "RstMakeMRC3Layers::create()";
    RstInputGuard guard(input);
    if (!page_ok(input, where)) {
        return {};
    }
    if (!param) {
        rst_report(RST_E_INVALID, where);
        return {};
    }
    // kept is never handed to a layer. It stays on the page splitter while the layers are built
    // and is dropped once they all exist.
    RstNodePtr in(input), kept, for_mask;
    RstDivide* page = rst_split(in, 4, 8, {&kept, &for_mask});
    if (!page) {
        // After a failed split the page goes back through the guard, so this holder must let go of
        // it and not end it.
        in.release();
        rst_report(RST_E_NOMEM, where);
        return {};
    }
    if (!rst_chain_onto(for_mask, RstTresk::create(for_mask.get(), param, 0))) {
        return {};
    }
    RstNodePtr mask_reader;
    RstDivide* mask = rst_split(for_mask, 4, 8, {&mask_reader});
    if (!mask) {
        rst_report(RST_E_NOMEM, where);
        return {};
    }
    RstNodesHeld layers;
    // The mask goes in first, as callers find the layers by position: mask, background,
    // foreground.
    layers.push_back(mask_reader.release());
    const int32_t back_mode = param->back_mode;
    // Only 1 and 8 select their own block size in RstMakeFore, so a negative setting, large after
    // the cast, gets blocks of 16 like the rest.
    const uint32_t reduction = uint32_t(param->fore_reduction);
    // page_ok() has made sure of ITU Lab, which both background modes accept. A mode other than 0
    // or 1 is turned away in RstMakeBack and ends the split here.
    RstRoot* back = layer(page, mask, [&](RstRoot* image, RstRoot* bits) {
        return RstMakeBack::create(image, bits, back_mode);
    });
    if (!back) {
        return {};
    }
    layers.push_back(back);
    RstRoot* fore = layer(page, mask, [&](RstRoot* image, RstRoot* bits) {
        return RstMakeFore::create(image, bits, reduction);
    });
    if (!fore) {
        return {};
    }
    layers.push_back(fore);
    // Left in place, it would be a reader of the page that nobody advances.
    kept.reset();
    guard.disarm();
    return layers.release();
}

std::vector<RstRoot*> RstMakeMRC3Layers::create_white_bg(RstRoot* input, uint32_t strip_height) {
    const RstMRCParamWhiteBG param(strip_height, 4, 1);
    return create(input, &param);
}

// The mask starts from the first sample, the lightness, relabelled as reversed gray. The threshold
// sets the bit for light pixels and the inversion turns that into ink: 180 gives 0 and then 1,
// while 181 gives 1 and then 0.
std::vector<RstRoot*> RstMakeMRC2LayersFore::create(RstRoot* input) {
    const char* where = "RstMakeMRC2LayersFore::create()";
    RstInputGuard guard(input);
    if (!page_ok(input, where)) {
        return {};
    }
    RstNodePtr in(input), for_mask;
    RstDivide* page = rst_split(in, 2, 8, {&for_mask});
    if (!page) {
        in.release();
        rst_report(RST_E_NOMEM, where);
        return {};
    }
    // Ink is what is not lighter than 180.
    if (!rst_chain_onto(
            for_mask, RstSelectChannel::create(for_mask.get(), 0, rst_color_type_gray_reverse())) ||
        !rst_chain_onto(for_mask, RstConvertBits8To1Threshold::create(for_mask.get(), 180)) ||
        !rst_chain_onto(for_mask, RstPixelNot::create(for_mask.get()))) {
        return {};
    }
    RstNodePtr mask_reader;
    RstDivide* mask = rst_split(for_mask, 0, 8, {&mask_reader});
    if (!mask) {
        rst_report(RST_E_NOMEM, where);
        return {};
    }
    RstNodesHeld layers;
    layers.push_back(mask_reader.release());
    RstRoot* fore = layer(page, mask, [](RstRoot* image, RstRoot* bits) {
        // Reduction 4 means blocks of 16.
        return RstMakeFore::create(image, bits, 4);
    });
    if (!fore) {
        return {};
    }
    layers.push_back(fore);
    guard.disarm();
    return layers.release();
}

std::vector<RstRoot*> RstMakeMRC2LayersBack::create(RstRoot* input) {
    const char* where = "RstMakeMRC2LayersBack::create()";
    RstInputGuard guard(input);
    if (!page_ok(input, where)) {
        return {};
    }
    RstNodePtr in(input), for_mask;
    RstDivide* page = rst_split(in, 2, 27, {&for_mask});
    if (!page) {
        in.release();
        rst_report(RST_E_NOMEM, where);
        return {};
    }
    // Dark, nearly neutral pixels become 255 and the rest 0, so the threshold at 128 gives 1 for
    // ink and no inversion is needed. With lightness 100, a 138 and b 106, the squares add up to
    // 200, below 625, and the pixel is ink; a 148 and b 116 give 800, and it is not.
    if (!rst_chain_onto(for_mask, RstConvertBits24To8::create(for_mask.get(), 155, 25, 0, 255)) ||
        !rst_chain_onto(for_mask, RstConvertBits8To1Threshold::create(for_mask.get(), 128))) {
        return {};
    }
    // A mask is reversed gray, 1 for ink, whatever the lightness test gave
    // it: writers take the colour type for the mask's photometry.
    RstHeader bits(*for_mask.get());
    bits.color_type = rst_color_type_gray_reverse();
    if (!rst_chain_onto(for_mask, RstReinterpret::create(for_mask.get(), bits))) {
        return {};
    }
    RstNodePtr mask_reader;
    RstDivide* mask = rst_split(for_mask, 2, 16, {&mask_reader});
    if (!mask) {
        rst_report(RST_E_NOMEM, where);
        return {};
    }
    RstNodesHeld layers;
    layers.push_back(mask_reader.release());
    RstRoot* back = layer(page, mask, [](RstRoot* image, RstRoot* bits) {
        // Mode 0 takes ITU Lab images only, which page_ok() has ensured.
        return RstMakeBack::create(image, bits, 0);
    });
    if (!back) {
        return {};
    }
    layers.push_back(back);
    guard.disarm();
    return layers.release();
}
