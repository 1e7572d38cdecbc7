/*
 * Cleans the text marks of a strip by removing those that lie in textured regions, such as
 * pictures, while marks on flat colour stay. The large ink regions are labelled, text and edges
 * are cut out of them, and the colour variance of the remaining parts is measured. Regions whose
 * boxes enclose a part that varies too much are then subtracted from the marks. When no region or
 * no such part is left, this cleaning is passed over. The inputs belong to the result on success
 * and stay with the caller on failure.
 */
#include "imaging/mrc/tresk_strip.h"

#include <new>

#include "imaging/core/color_type.h"
#include "imaging/core/compose.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/mrc/expansion_filter1.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/pixel/average_filter.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "imaging/pixel/convert_bits_32_to_1_threshold.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/expansion_filter.h"
#include "imaging/pixel/label_histogram.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/pixel_line_operations.h"
#include "imaging/pixel/remove_label.h"
#include "imaging/pixel/sobel_filter.h"

namespace {

const char* const kWhere = "RstTreskStrip::create()";

// Label records the labelling allocates; this strip's until it returns.
struct Rects {
    std::vector<RstLabelRect*> list;
    ~Rects() {
        for (RstLabelRect* r : list) {
            delete r;
        }
    }
    // Entry 0 is the background and labels start at 1, so a list of 4 records means 3 labels.
    size_t labels() const { return list.empty() ? 0 : list.size() - 1; }
};

struct Histograms {
    std::vector<std::vector<RstHistogramData*>*> list;
    ~Histograms() {
        for (std::vector<RstHistogramData*>* channels : list) {
            if (channels) {
                for (RstHistogramData* h : *channels) {
                    delete h;
                }
                delete channels;
            }
        }
    }
};

bool plain(const RstHeader& h, int bits, int samples) {
    return h.bits == bits && h.samples == samples && h.sample_format == RST_SAMPLE_UINT &&
           h.encoding_form == RST_FORM_RAW && !h.has_colormap();
}

// The white-paper branch closes the gaps of one pixel the marks leave.
RstRoot* dilate_2x2(RstNodePtr& mask) {
    // The bits become bytes of 0 and 255 for the expansion and return to bits at threshold 128.
    // The window is 2 x 2, so a stroke grows by one pixel along each axis; outside the page counts
    // as 0.
    static const RstFilterWindow window{2, 2, 0, 0};
    const uint8_t zero = 0;
    if (!rst_chain_onto(mask, RstConvertBits1To8::create(mask.get(), 0, 255)) ||
        !rst_chain_onto(mask, RstExpansionFilter::create(mask.get(), &window, &zero, 255, 255)) ||
        !rst_chain_onto(mask, RstConvertBits8To1Threshold::create(mask.get(), 128))) {
        return nullptr;
    }
    return mask.release();
}

} // namespace

// Sets flag l to 0 when the first three channels of label l vary less than their limits, else to
// 1; missing statistics also give 1. The comparison is strict: with limits 80, 100 and 100,
// variances of 79, 20 and 20 are solid, but 80, 20 and 20 are not. Entry 0 is the background and
// is not judged.
bool RstTreskStrip::judge_solid_clabel(
    const std::vector<std::vector<RstHistogramData*>*>& histograms, std::vector<uint8_t>& flags,
    const double limits[3]) {
    try {
        flags.resize(histograms.size(), 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstTreskStrip::judge_solid_clabel()");
        return false;
    }
    for (size_t l = 1; l < histograms.size(); ++l) {
        const std::vector<RstHistogramData*>* channels = histograms[l];
        bool solid = channels && channels->size() >= 3;
        for (size_t c = 0; solid && c < 3; ++c) {
            solid = (*channels)[c] && (*channels)[c]->variance() < limits[c];
        }
        flags[l] = solid ? 0 : 1;
    }
    return true;
}

namespace {

// Ink regions large and thick enough to hold a picture or a colour box, as
// labels over `regions` (taken over); their count and boxes. Null after a
// report.
RstRoot* large_regions(RstRoot* regions, uint32_t resolution, int32_t& count, Rects& rects) {
    RstNodePtr labels(RstGetLabelRectInfo::create(regions, 255, &count, &rects.list));
    if (!labels) {
        return nullptr;
    }
    if (count > 0) {
        // The sizes are set for a resolution of 400 and scaled: 80 there, 120 at 600, 40 at 200.
        // Multiplying before the integer division keeps the result from falling to 0 below 400.
        const uint32_t m = resolution * 80 / 400;
        if (!rst_chain_onto(labels,
                            RstRemoveArea::create(labels.get(), &rects.list,
                                                  RstRemoveAreaLimits{m, m, m}, false, nullptr)) ||
            !rst_chain_onto(labels, RstRemoveThinLine::create(labels.get(), &rects.list,
                                                              resolution * 50 / 400, true))) {
            return nullptr;
        }
    }
    return labels.release();
}

// Edges of the lightness (held by `light`), both ways, as a reversed-gray
// mask into `edges`; false after a report, `light` still holding its node
// when no splitter came.
bool lightness_edges(RstNodePtr& light, RstNodePtr& edges) {
    RstNodePtr down;
    if (!rst_split(light, 2, 3, {&edges, &down})) {
        return false;
    }
    // The filter runs once per direction, each over its own reader, and a pixel is an edge when
    // either response passes the threshold. One direction alone would miss outlines that run along
    // it.
    if (!rst_chain_onto(edges, RstSobelFilter3x3::create(edges.get(), 1)) ||
        !rst_chain_onto(edges, RstConvertBits8To1Threshold::create(edges.get(), 120)) ||
        !rst_chain_onto(down, RstSobelFilter3x3::create(down.get(), 0)) ||
        !rst_chain_onto(down, RstConvertBits8To1Threshold::create(down.get(), 120)) ||
        !rst_combine<RstPixelOr>(edges, down)) {
        return false;
    }
    RstHeader header(*edges.get());
    header.color_type = rst_color_type_gray_reverse();
    return rst_chain_onto(edges, RstReinterpret::create(edges.get(), header));
}

// Labels of the flat parts of the regions (held by `inside`): away from the
// text and the edges, and not too small; their count and boxes. Null after a
// report.
RstRoot* flat_parts(RstNodePtr& inside, RstNodePtr& text_near, RstNodePtr& edges,
                    uint32_t resolution, int32_t& count, Rects& rects) {
    // Marks and edges are joined and widened before the subtraction, so that the soft rims of
    // letters and outlines do not enter the colour statistics and make a flat area look textured.
    if (!rst_combine<RstPixelOr>(text_near, edges) ||
        !rst_chain_onto(text_near, RstExpansionFilter1::create(text_near.get(), 2)) ||
        !rst_combine<RstPixelSub>(inside, text_near)) {
        return nullptr;
    }
    RstNodePtr colours(inside.release());
    // The parts are labelled anew, since the subtraction can split one region into several, and
    // these are judged separately.
    if (!rst_chain_onto(colours, RstConvertBits1To8::create(colours.get(), 0, 255)) ||
        !rst_chain_onto(colours,
                        RstGetLabelRectInfo::create(colours.get(), 255, &count, &rects.list))) {
        return nullptr;
    }
    if (count > 0) {
        const uint32_t k = resolution * 30 / 400;
        if (!rst_chain_onto(colours,
                            RstRemoveArea::create(colours.get(), &rects.list,
                                                  RstRemoveAreaLimits{k, k, k}, true, nullptr))) {
            return nullptr;
        }
    }
    return colours.release();
}

// Every region box cleared but those that enclose a textured colour area
// (`textured` per colour label).
void keep_textured_regions(Rects& regions, const Rects& colours,
                           const std::vector<uint8_t>& textured) {
    for (size_t i = 1; i < regions.list.size(); ++i) {
        RstLabelRect& r = *regions.list[i];
        bool has_texture = false;
        for (size_t j = 1; j < colours.list.size() && !has_texture; ++j) {
            // Boxes are compared, not pixels. Equal edges count as inside, so a region from 10 to
            // 100 encloses a part from 10 to 60; a part in the hollow of an L-shaped region counts
            // too.
            const RstLabelRect& c = *colours.list[j];
            has_texture = j < textured.size() && textured[j] && c.left >= r.left &&
                          c.top >= r.top && c.right <= r.right && c.bottom <= r.bottom;
        }
        if (!has_texture) {
            // The emptied record makes the RstRemoveArea step at the end of create() drop this
            // label, so its marks survive.
            r = RstLabelRect{};
        }
    }
}

} // namespace

RstRoot* RstTreskStrip::create(RstRoot* ilab, RstRoot* lightness, RstRoot* regions, RstRoot* text,
                               uint32_t resolution, bool white) {
    RstInputGuard guard(ilab, lightness, regions, text);
    if (!rst_require_readers({ilab, lightness, regions, text}, kWhere)) {
        return nullptr;
    }
    const RstHeader hi(*ilab), hl(*lightness), hr(*regions), ht(*text);
    const bool same = hl.width == hi.width && hr.width == hi.width && ht.width == hi.width &&
                      hl.height == hi.height && hr.height == hi.height && ht.height == hi.height;
    if (!plain(hi, 8, 3) || !hi.color_type || !hi.color_type->is_lab() || !plain(hl, 8, 1) ||
        !plain(hr, 8, 1) || !plain(ht, 1, 1) || !same) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    // The inputs this strip does not read end with it.
    RstNodePtr ilab_left(ilab), lightness_left(lightness);
    auto finish = [&](RstNodePtr& result) -> RstRoot* {
        RstRoot* out = white ? dilate_2x2(result) : result.release();
        if (!out) {
            ilab_left.release();
            lightness_left.release();
            return nullptr;
        }
        guard.disarm();
        return out;
    };
    // The two inputs are let go here, not ended: RstTresk::create() takes strips out of its lists
    // after a success and still holds them when it gets null.
    auto fail = [&]() -> RstRoot* {
        ilab_left.release();
        lightness_left.release();
        return nullptr;
    };

    // Declared before the nodes that are given its list, so it is destroyed after them.
    Rects region_rects;
    int32_t region_count = 0;
    RstNodePtr region_labels(large_regions(regions, resolution, region_count, region_rects));
    if (!region_labels) {
        return fail();
    }
    // Without a region large enough to hold a picture the marks need no cleaning, and the other
    // three inputs end here unread.
    if (region_count == 0 || region_rects.labels() == 0) {
        region_labels.reset();
        RstNodePtr result(text);
        ilab_left.reset();
        lightness_left.reset();
        return finish(result);
    }

    RstNodePtr region_kept, region_inside, region_judged;
    // region_inside becomes the mask the flat parts are cut from; region_judged keeps the label
    // numbers until the verdict is known.
    if (!rst_split(region_labels, 4, 8, {&region_kept, &region_inside, &region_judged}) ||
        !rst_chain_onto(region_inside,
                        RstConvertBits32To1Threshold::create(region_inside.get(), 0,
                                                             rst_color_type_gray_reverse()))) {
        return fail();
    }
    RstNodePtr light(lightness_left.release()), edges;
    if (!lightness_edges(light, edges)) {
        light.release();
        return fail();
    }
    RstNodePtr text_in(text), text_kept, text_near, text_out;
    // text_near is widened and used up in finding the flat parts, while text_out carries the
    // unwidened marks to the result.
    if (!rst_split(text_in, 4, 8, {&text_kept, &text_near, &text_out})) {
        text_in.release();
        return fail();
    }
    Rects colour_rects;
    int32_t colour_count = 0;
    RstNodePtr colours(
        flat_parts(region_inside, text_near, edges, resolution, colour_count, colour_rects));
    if (!colours) {
        return fail();
    }
    // Regions filled by text and edges leave no part to measure, and their marks are kept.
    if (colour_count == 0 || colour_rects.labels() == 0) {
        colours.reset();
        ilab_left.reset();
        return finish(text_out);
    }

    // Colour statistics of each flat part, on a 3 x 3 mean of the page.
    static const RstFilterWindow mean3{3, 3, 1, 1};
    // Averaging evens out single-pixel noise, which would raise the variance of a flat area.
    RstNodePtr smooth(RstAverageFilter::create(ilab, mean3, nullptr));
    if (!smooth) {
        return fail();
    }
    ilab_left.release();
    Histograms histograms;
    // This node is made for its histograms: they are judged below without a line being read from
    // it, and then it is dropped.
    RstRoot* counted = RstLabelHistogramForAllLabel::create(
        smooth.get(), colours.get(), &histograms.list, int32_t(colour_rects.labels()), nullptr);
    colours.release(); // the histogram node ends the labels, made or not
    if (!rst_chain_onto(smooth, counted)) {
        return fail();
    }
    std::vector<uint8_t> textured;
    static const double limits[3] = {80.0, 100.0, 100.0};
    if (!judge_solid_clabel(histograms.list, textured, limits)) {
        rst_report(RST_E_HEADER, kWhere);
        return fail();
    }
    // A region goes when it encloses a textured colour area.
    keep_textured_regions(region_rects, colour_rects, textured);
    smooth.reset();
    // Labels with emptied records go, the remaining ones become a mask, and subtracting it wipes
    // the marks inside textured regions.
    if (!rst_chain_onto(region_judged, RstRemoveArea::create(region_judged.get(),
                                                             &region_rects.list, false, nullptr)) ||
        !rst_chain_onto(region_judged,
                        RstConvertBits32To1Threshold::create(region_judged.get(), 0,
                                                             rst_color_type_gray_reverse())) ||
        !rst_combine<RstPixelSub>(text_out, region_judged)) {
        return fail();
    }
    return finish(text_out);
}
