/*
 * Builds the chain that yields a page's foreground. The 1-bit mask becomes 8-bit and is split
 * three ways, into stroke cores, stroke edges and gap middles. Cores and edges are then joined
 * into one thinned mask, and RstGenerateForeFromMask takes the image, that mask and the gap
 * middles. Holders own the partial chains until the final node exists, so an early return ends
 * what was built.
 */
#include "imaging/mrc/make_fore.h"

#include <new>
#include <vector>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/mrc/generate_fore_from_mask.h"
#include "imaging/mrc/move_mid.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/mrc/shrink_mask.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "imaging/pixel/pixel_line_operations.h"
#include "imaging/pixel/reduce_tone_256_to_2_threshold.h"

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
    // Equal sizes matter because the final node reads image and masks line by line in step.
    if (!image_ok || !mask_ok || i.width != m.width || i.height != m.height) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstNodePtr widened(RstConvertBits1To8::create(mask, 0, 255));
    if (!widened) {
        return nullptr;
    }
    RstNodePtr cores, mid, edges;
    // Cores and edges are later joined with an OR, which keeps the two levels apart: 255 with 128
    // stays 255, 0 with 128 gives 128, and 0 with 0 stays 0. The final node reads 255 as core and
    // 128 as edge.
    if (!rst_split(widened, 2, 8, {&cores, &mid, &edges})) {
        return nullptr;
    }
    // The colours come from the strokes' cores: edge pixels mix ink with
    // paper, and the mask reaches a pixel beyond the ink, so it is thinned
    // both ways twice. Pixels thinned across only (128) stand in for a block
    // that holds no core, such as the tops of letters.
    if (!rst_chain_onto(cores, RstShrinkMask::create(cores.get(), true)) ||
        !rst_chain_onto(cores, RstShrinkMask::create(cores.get(), true)) ||
        !rst_chain_onto(edges, RstShrinkMask::create(edges.get(), false)) ||
        !rst_chain_onto(edges, RstReduceTone256To2Threshold::create(edges.get(), 128, 0, 128)) ||
        !rst_combine<RstPixelOrSameSize>(cores, edges) ||
        !rst_chain_onto(mid, RstMoveMid::create(mid.get()))) {
        return nullptr;
    }
    std::vector<RstRoot*> inputs;
    try {
        // The order is fixed, as the final node tells its inputs apart by position alone.
        inputs = {image, cores.get(), mid.get()};
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    const uint32_t side = block_size(reduction);
    RstRoot* fore = RstGenerateForeFromMask::create(inputs, side, side);
    if (!fore) {
        return nullptr;
    }
    // The final node now holds both chains, so the holders must let go or they would end nodes in
    // use.
    cores.release();
    mid.release();
    guard.disarm();
    return fore;
}
