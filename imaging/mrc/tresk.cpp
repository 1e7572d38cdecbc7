#include "imaging/mrc/tresk.h"

#include "imaging/color/lab_conversion.h"
#include "imaging/color/pixel_not.h"
#include "imaging/color/select_channel.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/mrc/merge_strip.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/mrc/stage_probe.h"
#include "imaging/mrc/stripe.h"
#include "imaging/mrc/tresk_strip.h"
#include "imaging/mrc/yorve_core.h"
#include "imaging/mrc/yorve_for_tresk.h"
#include "imaging/pixel/reduce_tone_256_to_2_threshold.h"

namespace {

const char* const kWhere = "RstTresk::create()";

// The page's inverted lightness, kept whole: its readers (the text
// finder's window, the histogram of the regions, the strips) run far apart.
// It is the page's own lightness inverted rather than a channel of the
// inverted page, which the strips read: that page is made once, as they go.
struct Lightness {
    RstNodePtr kept, marks, regions, pages;
};

bool split_lightness(RstNodePtr& lab, Lightness& light) {
    return rst_chain_onto(lab, RstSelectChannel::create(lab.get(), 0, rst_color_type_lstar())) &&
           rst_chain_onto(lab, RstPixelNot::create(lab.get())) &&
           rst_chain_onto(lab, rst_probe_stage(lab.get(), "lightness")) &&
           rst_split(lab, 4, 8, {&light.kept, &light.marks, &light.regions, &light.pages});
}

// The coloured-paper marks: one mask per strip from the Yorve core over the
// page (held by `lab`), as packed lines. False after a report.
bool coloured_paper_marks(RstNodePtr& lab, const RstYorveParam& yorve, uint32_t n,
                          RstNodesHeld& marks) {
    RstNodesHeld found(RstYorveCore::create(lab.get(), yorve, n));
    if (found.size() == 0) {
        return false;
    }
    lab.release();
    for (size_t i = 0; i < found.size(); ++i) {
        RstRoot* packed = RstDecodeRLE::create(found[i]);
        if (!packed) {
            return false;
        }
        found.take(i);
        marks.push_back(packed);
    }
    return true;
}

// The white-paper marks: the finder's masks over the lightness (held by
// `light`). False after a report.
bool white_paper_marks(RstNodePtr& light, RstTreskMarkFinder finder, uint32_t c, int reverse,
                       RstNodesHeld& marks) {
    RstNodesHeld found(finder(light.get(), c, reverse));
    if (found.size() > 0) {
        light.release();
    }
    for (size_t i = 0; i < found.size(); ++i) {
        RstNodePtr m(found.take(i));
        if (!rst_chain_onto(m, rst_probe_stage(m.get(), "text marks"))) {
            return false;
        }
        marks.push_back(m.release());
    }
    return true;
}

// The page (held by `page`) cut into strips of c lines overlapping by
// `overlap`, into `strips`.
void cut(RstNodePtr& page, uint32_t c, uint32_t overlap, RstNodesHeld& strips) {
    RstNodesHeld made(RstStripe::create(page.get(), c, overlap, 2, int(overlap)));
    if (made.size() > 0) {
        page.release();
    }
    strips.swap(made);
}

} // namespace

RstRoot* RstTresk::create(RstRoot* input, const RstMRCParam* param, int reverse) {
    return create(input, param, reverse, &RstYorveForTresk::create);
}

RstRoot* RstTresk::create(RstRoot* input, const RstMRCParam* param, int reverse,
                          RstTreskMarkFinder white_finder) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, kWhere, param != nullptr && white_finder != nullptr)) {
        return nullptr;
    }
    const RstHeader h(*input);
    // The strips divide the page's height, which must be known.
    if (h.bits != 8 || h.samples != 3 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.has_colormap() || !h.color_type ||
        !h.color_type->is_lab() || h.height <= 0 || h.width <= 0) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    const uint32_t page = uint32_t(h.height);
    const uint32_t c =
        param->strip_height == 0 || param->strip_height > page ? page : param->strip_height;
    const auto* colour = dynamic_cast<const RstMRCParamColorBG*>(param);

    // The lightness and the inverted page (and the coloured branch's text
    // finder) read the page through one splitter.
    RstNodePtr in(input), lab_for_light, lab_for_ilab, lab_for_core;
    const bool split = colour ? rst_split(in, 0, 8, {&lab_for_light, &lab_for_ilab, &lab_for_core})
                              : rst_split(in, 0, 8, {&lab_for_light, &lab_for_ilab});
    if (!split) {
        in.release();
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    RstNodePtr ilab(std::move(lab_for_ilab));
    Lightness light;
    if (!rst_chain_onto(ilab, RstConvertLabToiLab::create(ilab.get())) ||
        !rst_chain_onto(ilab, rst_probe_stage(ilab.get(), "inverted Lab")) ||
        !split_lightness(lab_for_light, light)) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }

    uint32_t overlap = 0, step = c, resolution = 400;
    RstNodesHeld marks;
    if (colour) {
        RstYorveParam yorve(colour->resolution, c, colour->overlap, 30, 30, 10, 2, 1);
        yorve.bright_threshold = 20;
        if (yorve.overlap >= c) {
            rst_report(RST_E_INVALID, kWhere);
            return nullptr;
        }
        overlap = yorve.overlap;
        step = c - overlap;
        resolution = colour->resolution;
        const uint32_t n = page / step - (page % step <= overlap ? 1 : 0);
        if (!coloured_paper_marks(lab_for_core, yorve, n, marks)) {
            return nullptr;
        }
    } else if (!white_paper_marks(light.marks, white_finder, c, reverse, marks)) {
        return nullptr;
    }

    RstNodePtr regions(light.regions.release());
    if (!rst_chain_onto(regions, RstReduceTone256To2ThresholdByHist::create(regions.get())) ||
        !rst_chain_onto(regions, rst_probe_stage(regions.get(), "regions"))) {
        return nullptr;
    }
    RstNodesHeld region_strips, light_strips, ilab_strips;
    cut(regions, c, overlap, region_strips);
    cut(light.pages, c, overlap, light_strips);
    cut(ilab, c, overlap, ilab_strips);
    // Every finder gives one mark strip per page strip; a finder that failed
    // or miscounted is refused before a strip is paired with nothing.
    const size_t count = ilab_strips.size();
    if (count == 0 || region_strips.size() != count || light_strips.size() != count ||
        marks.size() != count) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    RstNodesHeld strips;
    for (size_t i = 0; i < count; ++i) {
        RstNodePtr strip(RstTreskStrip::create(ilab_strips[i], light_strips[i], region_strips[i],
                                               marks[i], resolution, colour == nullptr));
        if (!strip) {
            return nullptr;
        }
        ilab_strips.take(i);
        light_strips.take(i);
        region_strips.take(i);
        marks.take(i);
        if (!rst_chain_onto(strip, rst_probe_stage(strip.get(), "strip masks"))) {
            return nullptr;
        }
        strips.push_back(strip.release());
    }

    RstHeader mask = h;
    mask.bits = 1;
    mask.samples = 1;
    mask.color_type = rst_color_type_gray_reverse();
    const uint8_t paper = 0;
    RstRoot* merged = RstMergeStrip::create(strips.view(), mask, step, overlap, &paper);
    if (!merged) {
        return nullptr;
    }
    strips.release();
    light.kept.reset();
    guard.disarm();
    return merged;
}
