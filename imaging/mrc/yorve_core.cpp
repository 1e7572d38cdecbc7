#include "imaging/mrc/yorve_core.h"

#include <cmath>
#include <new>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/mrc/average_filter_for_yorve.h"
#include "imaging/mrc/expansion_filter1.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/mrc/remove_dependency.h"
#include "imaging/mrc/stripe.h"
#include "imaging/pixel/average_filter.h"
#include "imaging/pixel/convert_bits_32_to_1_threshold.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/filter1_rle.h"
#include "imaging/pixel/histogram.h"
#include "imaging/pixel/label_histogram.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/modify_label_rle.h"
#include "imaging/pixel/pixel_binary_operation_rle.h"
#include "imaging/pixel/pixel_line_operations.h"

namespace {

template <class Op> bool combine(RstNodePtr& base, RstNodePtr& overlay) {
    RstRoot* both = Op::create({base.get(), overlay.get()}, 0, 0);
    if (!both) {
        return false;
    }
    base.release();
    overlay.release();
    base.reset(both);
    return true;
}

bool combine_rle_or(RstNodePtr& base, RstNodePtr& overlay) {
    RstRoot* both = RstPixelOrSameSizeRLE1::create({base.get(), overlay.get()});
    if (!both) {
        return false;
    }
    base.release();
    overlay.release();
    base.reset(both);
    return true;
}

// The label values of `labels` where `mask` is 1, into `labels`.
bool combine_rle_and_labels(RstNodePtr& labels, RstNodePtr& mask) {
    RstRoot* both = RstPixelAndSameSizeRLEN32_RLE1::create({labels.get(), mask.get()});
    if (!both) {
        return false;
    }
    labels.release();
    mask.release();
    labels.reset(both);
    return true;
}

bool plain_gray(const RstHeader& h, int bits) {
    return h.bits == bits && h.samples == 1 && h.sample_format == RST_SAMPLE_UINT &&
           h.encoding_form == RST_FORM_RAW && !h.has_colormap() && h.color_type &&
           h.color_type->is_gray();
}

// The holder's mask as bilevel run-length lines.
bool to_runs(RstNodePtr& mask) {
    if (RstHeader(*mask.get()).encoding_form == RST_ENCODE_RLE_BILEVEL) {
        return true;
    }
    return rst_chain_onto(mask, RstEncodeRLE::create(mask.get()));
}

} // namespace

std::vector<RstRoot*> RstYorveCore::create(RstRoot* input, const RstYorveParam& param, uint32_t n) {
    const char* where = "RstYorveCore::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return {};
    }
    const RstHeader h(*input);
    if (h.bits != 8 || h.sample_format != RST_SAMPLE_UINT || h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, where);
        return {};
    }
    RstRoot* grey_node = RstTransformColorTo::create(input, rst_color_type_gray());
    if (!grey_node) {
        return {};
    }
    if (grey_node == input) {
        // A page that is gray already has no colour to find marks against.
        rst_report(RST_E_HEADER, where);
        return {};
    }
    RstNodePtr grey(grey_node);
    if (param.resolution >= 400) {
        static const RstFilterWindow pre{3, 2, 1, 0};
        if (!rst_chain_onto(grey, RstAverageFilter::create(grey.get(), pre, nullptr))) {
            return {};
        }
    }
    const uint32_t w = param.window;
    const bool whole = n == 0;
    RstNodePtr kept, for_mean, light_grey, dark_grey, strip_grey;
    if (!rst_split(grey, whole ? 4 : 2, whole ? 8 : int(w + param.strip_height - 1),
                   {&kept, &for_mean, &light_grey, &dark_grey, &strip_grey})) {
        return {};
    }
    RstNodePtr mean_light, mean_dark;
    if (!rst_chain_onto(for_mean,
                        RstAverageFilterForYorve::create(for_mean.get(), {w, w, w / 2, w / 2})) ||
        !rst_split(for_mean, whole ? 4 : 2, whole ? 8 : int(param.strip_height),
                   {&mean_light, &mean_dark})) {
        return {};
    }
    if (!combine<RstPixelSub>(light_grey, mean_light) ||
        !rst_chain_onto(light_grey, RstConvertBits8To1Threshold::create(light_grey.get(),
                                                                        param.bright_threshold)) ||
        !combine<RstPixelSub>(mean_dark, dark_grey) ||
        !rst_chain_onto(mean_dark, RstConvertBits8To1Threshold::create(mean_dark.get(),
                                                                       param.dark_threshold))) {
        return {};
    }
    RstNodesHeld result;
    if (whole) {
        RstRoot* strip =
            RstYorveStrip::create(strip_grey.get(), light_grey.get(), mean_dark.get(), param);
        if (!strip) {
            return {};
        }
        strip_grey.release();
        light_grey.release();
        mean_dark.release();
        result.push_back(strip);
    } else {
        const int keep = int(param.overlap);
        RstNodesHeld greys(
            RstStripe::create(strip_grey.get(), param.strip_height, param.overlap, 2, keep));
        if (greys.size() > 0) {
            strip_grey.release();
        }
        RstNodesHeld lights(
            RstStripe::create(light_grey.get(), param.strip_height, param.overlap, 2, keep));
        if (lights.size() > 0) {
            light_grey.release();
        }
        RstNodesHeld darks(
            RstStripe::create(mean_dark.get(), param.strip_height, param.overlap, 2, keep));
        if (darks.size() > 0) {
            mean_dark.release();
        }
        if (greys.size() < n + 1 || lights.size() < n + 1 || darks.size() < n + 1) {
            rst_report(RST_E_HEADER, where);
            return {};
        }
        for (size_t i = 0; i <= n; ++i) {
            RstRoot* strip = RstYorveStrip::create(greys[i], lights[i], darks[i], param);
            if (!strip) {
                return {};
            }
            greys.take(i);
            lights.take(i);
            darks.take(i);
            result.push_back(strip);
        }
    }
    kept.reset();
    guard.disarm();
    return result.release();
}

RstRoot* RstYorveStrip::create(RstRoot* grey, RstRoot* light, RstRoot* dark,
                               const RstYorveParam& param) {
    const char* where = "RstYorveStrip::create()";
    RstInputGuard guard(grey, light, dark);
    if (!rst_require_readers({grey, light, dark}, where)) {
        return nullptr;
    }
    const RstHeader g(*grey), l(*light), d(*dark);
    if (!plain_gray(g, 8) || !plain_gray(l, 1) || !plain_gray(d, 1) || l.width != g.width ||
        d.width != g.width || l.height != g.height || d.height != g.height) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    if (param.strip_mode < 0 || param.strip_mode > 2) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstNodePtr in(grey), kept, g_light, g_dark, g_back;
    if (!rst_split(in, 0, 8, {&kept, &g_light, &g_dark, &g_back})) {
        in.release();
        return nullptr;
    }
    bool found_light = false, found_dark = false;
    RstNodePtr lights(RstRemoveDependency::create(g_light.get(), light, 1, &param, &found_light));
    if (!lights) {
        return nullptr;
    }
    g_light.release();
    RstNodePtr darks(RstRemoveDependency::create(g_dark.get(), dark, 1, &param, &found_dark));
    if (!darks) {
        return nullptr;
    }
    g_dark.release();
    RstNodePtr result;
    if (found_light && found_dark) {
        result.reset(RstRemoveBackground::create(g_back.get(), lights.get(), darks.get(),
                                                 uint32_t(param.close_radius), param.strip_mode));
        if (!result) {
            return nullptr;
        }
        g_back.release();
        lights.release();
        darks.release();
    } else {
        const bool keep_light = param.strip_mode == 1 || (param.strip_mode == 2 && found_light);
        result = keep_light ? std::move(lights) : std::move(darks);
        if (!to_runs(result)) {
            return nullptr;
        }
    }
    kept.reset();
    guard.disarm();
    return result.release();
}

RstRoot* RstRemoveBackground::create(RstRoot* grey, RstRoot* light, RstRoot* dark, uint32_t radius,
                                     int type) {
    const char* where = "RstRemoveBackground::create()";
    RstInputGuard guard(grey, light, dark);
    if (!rst_require_readers({grey, light, dark}, where, radius != 0)) {
        return nullptr;
    }
    const RstHeader g(*grey), l(*light), d(*dark);
    auto mask_ok = [&](const RstHeader& m) {
        return m.bits == 1 && m.samples == 1 && m.sample_format == RST_SAMPLE_UINT &&
               !m.has_colormap() &&
               (m.encoding_form == RST_FORM_RAW || m.encoding_form == RST_ENCODE_RLE_BILEVEL) &&
               m.width == g.width && m.height == g.height;
    };
    if (g.bits != 8 || g.samples != 1 || g.sample_format != RST_SAMPLE_UINT ||
        g.encoding_form != RST_FORM_RAW || g.has_colormap() || !mask_ok(l) || !mask_ok(d)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    if (type < 0 || type > 2) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Both masks are read whole several times: kept whole.
    RstNodePtr lin(light), din(dark);
    RstNodePtr l_kept, l_union, l_labels, l_result, d_kept, d_union, d_labels, d_result;
    const bool l_runs = l.encoding_form == RST_ENCODE_RLE_BILEVEL;
    const bool d_runs = d.encoding_form == RST_ENCODE_RLE_BILEVEL;
    if (!rst_split(lin, l_runs ? 3 : 4, 8, {&l_kept, &l_union, &l_labels, &l_result})) {
        lin.release();
        din.release();
        return nullptr;
    }
    if (!rst_split(din, d_runs ? 3 : 4, 8, {&d_kept, &d_union, &d_labels, &d_result})) {
        din.release();
        return nullptr;
    }
    for (RstNodePtr* m : {&l_union, &l_labels, &l_result, &d_union, &d_labels, &d_result}) {
        if (!to_runs(*m)) {
            return nullptr;
        }
    }
    auto pick = [&](RstNodePtr& lights, RstNodePtr& darks) -> RstRoot* {
        RstNodePtr out;
        if (type == 1) {
            out = std::move(lights);
        } else if (type == 0) {
            out = std::move(darks);
        } else {
            if (!combine_rle_or(lights, darks)) {
                return nullptr;
            }
            out = std::move(lights);
        }
        l_kept.reset();
        d_kept.reset();
        return out.release();
    };

    // Components of both kinds joined by a closing.
    int32_t k = 0;
    std::vector<RstLabelRect> rects;
    RstNodePtr closed(l_union.release());
    if (!combine_rle_or(closed, d_union) ||
        !rst_chain_onto(closed, RstExpansionFilter1::create(closed.get(), radius)) ||
        !rst_chain_onto(closed, RstShrinkFilter1::create(closed.get(), radius))) {
        return nullptr;
    }
    RstNodePtr labels(RstGetLabelRectInfoRLE::create(closed.get(), &k, &rects));
    if (!labels) {
        return nullptr;
    }
    closed.release();
    if (k == 0) {
        labels.reset();
        RstRoot* out = pick(l_result, d_result);
        if (!out) {
            return nullptr;
        }
        RstNodePtr(grey).reset();
        guard.disarm();
        return out;
    }

    RstNodePtr lab_light, lab_dark, lab_contour;
    if (!rst_split(labels, 0, 8, {&lab_light, &lab_dark, &lab_contour})) {
        return nullptr;
    }
    RstNodePtr la_kept, la_hist, la_result, ld_kept, ld_hist, ld_result;
    if (!combine_rle_and_labels(lab_light, l_labels) ||
        !rst_split(lab_light, 0, 8, {&la_kept, &la_hist, &la_result}) ||
        !combine_rle_and_labels(lab_dark, d_labels) ||
        !rst_split(lab_dark, 0, 8, {&ld_kept, &ld_hist, &ld_result})) {
        return nullptr;
    }
    std::vector<RstHistogramDataList> light_hist, dark_hist;
    RstNodePtr values;
    RstRoot* counted =
        RstLabelHistogramForAllLabelRLE::create(grey, la_hist.release(), &light_hist, k);
    if (!counted) {
        return nullptr;
    }
    values.reset(counted);
    if (!rst_chain_onto(values, RstLabelHistogramForAllLabelRLE::create(
                                    values.get(), ld_hist.release(), &dark_hist, k)) ||
        light_hist.empty() || dark_hist.empty()) {
        return nullptr;
    }
    std::vector<RstLabelRect> light_rects, dark_rects, mixed_rects;
    try {
        light_rects = rects;
        dark_rects = rects;
        mixed_rects = rects;
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    bool any_mixed = false;
    for (uint32_t i = 1; i <= uint32_t(k); ++i) {
        const bool mixed = light_hist[0].count_at(i) > 0 && dark_hist[0].count_at(i) > 0;
        any_mixed |= mixed;
        if (!mixed) {
            mixed_rects[i] = RstLabelRect{};
        }
    }
    bool light_cleared = false, dark_cleared = false;
    if (any_mixed) {
        RstHistogramDataList contour(uint32_t(k), 8);
        if (contour.label_count() != uint32_t(k) ||
            !rst_chain_onto(lab_contour,
                            RstRemoveLabelRLE::create(lab_contour.get(), &mixed_rects, false)) ||
            !rst_chain_onto(values, RstLabelHistogramForAllLabelOuterContourRLE::create(
                                        values.get(), lab_contour.release(), &contour, k))) {
            return nullptr;
        }
        for (uint32_t i = 1; i <= uint32_t(k); ++i) {
            if (mixed_rects[i].count == 0) {
                continue;
            }
            const RstHistogramData& ring = contour.entry_at(i);
            bool light_is_paper;
            if (ring.total() > 0) {
                const double cm = ring.mean();
                const long to_light = std::labs(long(cm - light_hist[0].value_at(i)));
                const long to_dark = std::labs(long(cm - dark_hist[0].value_at(i)));
                light_is_paper = to_light < to_dark;
            } else {
                light_is_paper = light_hist[0].count_at(i) < dark_hist[0].count_at(i);
            }
            if (light_is_paper) {
                light_rects[i] = RstLabelRect{};
                light_cleared = true;
            } else {
                dark_rects[i] = RstLabelRect{};
                dark_cleared = true;
            }
        }
    }
    if (type != 0 && light_cleared) {
        if (!rst_chain_onto(la_result,
                            RstRemoveLabelRLE::create(la_result.get(), &light_rects, false)) ||
            !rst_chain_onto(la_result, RstConvertBits32To1ThresholdRLE::create(
                                           la_result.get(), 0, rst_color_type_gray_reverse()))) {
            return nullptr;
        }
        l_result = std::move(la_result);
    }
    if (type != 1 && dark_cleared) {
        if (!rst_chain_onto(ld_result,
                            RstRemoveLabelRLE::create(ld_result.get(), &dark_rects, false)) ||
            !rst_chain_onto(ld_result, RstConvertBits32To1ThresholdRLE::create(
                                           ld_result.get(), 0, rst_color_type_gray_reverse()))) {
            return nullptr;
        }
        d_result = std::move(ld_result);
    }
    RstRoot* out = pick(l_result, d_result);
    if (!out) {
        return nullptr;
    }
    // The grey values were needed only for the counts.
    values.reset();
    guard.disarm();
    return out;
}
