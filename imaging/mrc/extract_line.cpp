/*
 * Checks the input, then stacks four nodes on it: reduction, template match, widening and scaling
 * back. The order matters, because matching and widening both work in reduced pixels, so the same
 * templates and window serve every factor. A guard holds the input and `top` the growing chain,
 * and both let go only when the last node stands.
 */
#include "imaging/mrc/extract_line.h"

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/scale.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/mrc/yorve_pattern_match.h"
#include "imaging/pixel/expansion_filter.h"

RstRoot* RstExtractLine::create(RstRoot* input, uint32_t factor, int kind, int reverse) {
    const char* where = "RstExtractLine::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, factor != 0 && (kind == 1 || kind == 2))) {
        return nullptr;
    }
    const RstHeader h(*input);
    if (h.bits != 8 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.has_colormap()) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* reduced = RstScaleIAR::create(input, factor, factor);
    if (!reduced) {
        return nullptr;
    }
    // The input itself stays the guard's until the chain stands.
    RstNodePtr top(reduced == input ? nullptr : reduced);
    const uint8_t border = reverse ? 255 : 0;
    const bool thin = kind == 1;
    if (!rst_chain_onto(top,
                        RstYorvePatternMatch::create(reduced,
                                                     thin ? &RstYorvePatternMatch::thin_template()
                                                          : &RstYorvePatternMatch::thick_template(),
                                                     &border,
                                                     thin ? RstYorvePatternMatch::thin_param()
                                                          : RstYorvePatternMatch::thick_param()))) {
        return nullptr;
    }
    // Anchored at its centre, the window reaches two reduced pixels each way; at factor 4 that is
    // about 8 pixels of the full image.
    static const RstFilterWindow widen{5, 5, 2, 2};
    const uint8_t outside = 0;
    // The target size is the one in the header read at the start, not the reduced size times the
    // factor, which can differ when the factor does not divide the width or height.
    if (!rst_chain_onto(top, RstExpansionFilter::create(top.get(), &widen, &outside, 255, 255)) ||
        !rst_chain_onto(top, RstScaleNN::create(top.get(), h.width, uint32_t(h.height)))) {
        return nullptr;
    }
    guard.disarm();
    return top.release();
}
