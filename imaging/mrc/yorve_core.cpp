/*
 * Marks pixels by subtracting a grey page and its windowed mean in both orders, thresholds each
 * difference into light and dark marks, and cleans them strip by strip. RstYorveCore::create
 * builds this graph for the page and hands each strip's grey, light and dark readers to
 * RstYorveStrip::create. That cleans each kind through RstRemoveDependency and, when both kinds
 * are found, passes them to RstRemoveBackground::create, which drops one kind from each component
 * holding both. A holder releases its node once the node that reads it exists, so a failed strip
 * leaves its three inputs with the caller.
 */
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

// The colour type is tested for null before it is asked whether it is gray, so a header without a
// type fails here instead of crashing.
bool plain_gray(const RstHeader& h, int bits) {
    return h.bits == bits && h.samples == 1 && h.sample_format == RST_SAMPLE_UINT &&
           h.encoding_form == RST_FORM_RAW && !h.has_colormap() && h.color_type &&
           h.color_type->is_gray();
}

// The holder's mask as bilevel run-length lines.
bool to_runs(RstNodePtr& mask) {
    // A mask that is run-length already passes untouched; otherwise the holder ends up with the
    // encoder, which reads the former node.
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
    // The averaging comes before the split, so the mean, both differences and the grey handed to
    // the strips are all built on the same smoothed values.
    if (param.resolution >= 400) {
        static const RstFilterWindow pre{3, 2, 1, 0};
        if (!rst_chain_onto(grey, RstAverageFilter::create(grey.get(), pre, nullptr))) {
            return {};
        }
    }
    // With strips, the splitter is sized for a window of w lines sliding over a whole strip: a
    // window of 225 and strips of 1000 lines give 225 + 1000 - 1 = 1224. A single strip (n of 0)
    // uses another splitter mode and a fixed 8.
    const uint32_t w = param.window;
    const bool whole = n == 0;
    RstNodePtr kept, for_mean, light_grey, dark_grey, strip_grey;
    if (!rst_split(grey, whole ? 4 : 2, whole ? 8 : int(w + param.strip_height - 1),
                   {&kept, &for_mean, &light_grey, &dark_grey, &strip_grey})) {
        return {};
    }
    RstNodePtr mean_light, mean_dark;
    // The mean is read twice, once for each order of subtraction, so it gets a splitter of its
    // own.
    if (!rst_chain_onto(for_mean,
                        RstAverageFilterForYorve::create(for_mean.get(), {w, w, w / 2, w / 2})) ||
        !rst_split(for_mean, whole ? 4 : 2, whole ? 8 : int(param.strip_height),
                   {&mean_light, &mean_dark})) {
        return {};
    }
    // Each combination leaves its result in the first holder, so light_grey turns into grey minus
    // mean and then the light marks, and mean_dark into mean minus grey and then the dark marks. A
    // pixel of 200 on a mean of 150 stands 50 above it and is tested against bright_threshold; one
    // of 100 stands 50 below and is tested against dark_threshold.
    if (!rst_combine<RstPixelSub>(light_grey, mean_light) ||
        !rst_chain_onto(light_grey, RstConvertBits8To1Threshold::create(light_grey.get(),
                                                                        param.bright_threshold)) ||
        !rst_combine<RstPixelSub>(mean_dark, dark_grey) ||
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
        // The strip reads the three nodes from here on; keeping them in the holders as well would
        // delete them twice.
        strip_grey.release();
        light_grey.release();
        mean_dark.release();
        result.push_back(strip);
    } else {
        // All three sources are cut with the same height and overlap, so entry i of each list
        // covers the same lines of the page.
        const int keep = int(param.overlap);
        RstNodesHeld greys(
            RstStripe::create(strip_grey.get(), param.strip_height, param.overlap, 2, keep));
        // A list that is not empty has taken its source over, so the holder must let go; after an
        // empty one the holder still has to free it.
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
        // The loop below runs from 0 to n inclusive, so each list needs n + 1 entries. A longer
        // list is accepted, and its extra entries stay behind in the holder.
        if (greys.size() < n + 1 || lights.size() < n + 1 || darks.size() < n + 1) {
            rst_report(RST_E_HEADER, where);
            return {};
        }
        for (size_t i = 0; i <= n; ++i) {
            RstRoot* strip = RstYorveStrip::create(greys[i], lights[i], darks[i], param);
            if (!strip) {
                return {};
            }
            // Taken out of the lists only after the strip was made: when it fails, the lists still
            // own the three readers.
            greys.take(i);
            lights.take(i);
            darks.take(i);
            result.push_back(strip);
        }
    }
    // This reader is never read; it holds on to the splitter while the strips are built and is
    // dropped once they exist.
    kept.reset();
    guard.disarm();
    return result.release();
}

// Cleans both kinds of marks against the same grey, then either settles conflicts between them or
// returns one kind alone. On failure the caller keeps all three inputs, as RstYorveCore::create
// relies on; on success the returned node has replaced them.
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
    // Without a splitter the grey still belongs to the caller, so the local holder gives it up
    // rather than deleting it.
    if (!rst_split(in, 0, 8, {&kept, &g_light, &g_dark, &g_back})) {
        in.release();
        return nullptr;
    }
    bool found_light = false, found_dark = false;
    // Each kind gets its own reader of the grey, and the reader is released once the cleaning node
    // has taken it. The flag filled here decides below whether the two kinds have to be compared
    // at all.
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
    // The strip mode serves as the type of marks to keep. Modes 0 and 1 go through this step too,
    // because the kind that is kept may still lose components that match the paper.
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
        // With at most one kind found there is nothing to compare. Mode 0 returns the dark marks
        // and mode 1 the light ones, whichever was found; mode 2 returns the light marks if they
        // were found and otherwise the dark ones, also when neither was. The other kind is deleted
        // on return.
        const bool keep_light = param.strip_mode == 1 || (param.strip_mode == 2 && found_light);
        result = keep_light ? std::move(lights) : std::move(darks);
        // The marks chosen here may still be packed lines, while callers are promised run-length
        // lines.
        if (!to_runs(result)) {
            return nullptr;
        }
    }
    kept.reset();
    guard.disarm();
    return result.release();
}

namespace {

// One kind of marks, read whole several times: a reader that keeps the
// splitter (and the marks) whole, and one for each use as run-length lines.
struct MarkBranches {
    // `joined` goes into the union that forms the components, `labelled` receives their labels,
    // and `result` is the answer unless a version with components removed replaces it.
    RstNodePtr kept, joined, labelled, result;
};

// False after a report; `marks` still holds its node when no splitter came.
bool branch_marks(RstNodePtr& marks, MarkBranches& b) {
    const bool runs = RstHeader(*marks.get()).encoding_form == RST_ENCODE_RLE_BILEVEL;
    if (!rst_split(marks, runs ? 3 : 4, 8, {&b.kept, &b.joined, &b.labelled, &b.result})) {
        return false;
    }
    // `kept` is left out, since nothing reads pixels from it.
    for (RstNodePtr* m : {&b.joined, &b.labelled, &b.result}) {
        if (!to_runs(*m)) {
            return false;
        }
    }
    return true;
}

// The marks `type` keeps (0 the dark, 1 the light, 2 both); the kept readers
// let go of their splitters. Null after a report.
RstRoot* pick(int type, MarkBranches& light, MarkBranches& dark) {
    RstNodePtr out;
    if (type == 1) {
        out = std::move(light.result);
    } else if (type == 0) {
        out = std::move(dark.result);
    } else {
        // The union lands in the light holder, which is why both of the other paths and this one
        // end in a single node.
        if (!rst_combine<RstPixelOrSameSizeRLE1>(light.result, dark.result)) {
            return nullptr;
        }
        out = std::move(light.result);
    }
    light.kept.reset();
    dark.kept.reset();
    return out.release();
}

// The labels of the components of both kinds joined by a closing of
// `radius`, their count and boxes; null after a report.
RstRoot* joined_components(MarkBranches& light, MarkBranches& dark, uint32_t radius, int32_t& k,
                           std::vector<RstLabelRect>& rects) {
    // Expansion has to come before shrinking: this order bridges small gaps between neighbouring
    // marks and then restores their outline, while the reverse would wipe out thin strokes.
    RstNodePtr closed(light.joined.release());
    if (!rst_combine<RstPixelOrSameSizeRLE1>(closed, dark.joined) ||
        !rst_chain_onto(closed, RstExpansionFilter1::create(closed.get(), radius)) ||
        !rst_chain_onto(closed, RstShrinkFilter1::create(closed.get(), radius))) {
        return nullptr;
    }
    // The count and boxes are complete when this returns, as the caller tests k before it reads
    // any label line.
    RstRoot* labels = RstGetLabelRectInfoRLE::create(closed.get(), &k, &rects);
    if (labels) {
        closed.release();
    }
    return labels;
}

// One kind's marks under the component labels: a reader that keeps them,
// one for the histogram and one for the result.
struct KindLabels {
    RstNodePtr kept, counted, result;
};

// The AND keeps a component's number where this kind has a mark and gives 0 elsewhere, so pixels
// filled in by the closing are not counted. In a component 5 with both kinds, the light pixels
// carry 5 in one result and the dark pixels 5 in the other, which lets the two be compared by
// label.
bool label_kind(RstNodePtr& labels, RstNodePtr& marks, KindLabels& k) {
    return rst_combine<RstPixelAndSameSizeRLEN32_RLE1>(labels, marks) &&
           rst_split(labels, 0, 8, {&k.kept, &k.counted, &k.result});
}

// Of each component that holds both kinds, which kind the paper around it
// matches: that kind's box is cleared in `light_rects` or `dark_rects`.
// `values` moves on to the contour histogram; false after a report.
bool clear_paper_kinds(RstNodePtr& values, RstNodePtr& contour_labels, int32_t k,
                       const std::vector<RstHistogramDataList>& light_hist,
                       const std::vector<RstHistogramDataList>& dark_hist,
                       std::vector<RstLabelRect>& mixed_rects,
                       std::vector<RstLabelRect>& light_rects,
                       std::vector<RstLabelRect>& dark_rects, bool& light_cleared,
                       bool& dark_cleared) {
    RstHistogramDataList contour(uint32_t(k), 8);
    // Components whose box was emptied in mixed_rects are removed first, so contours are gathered
    // just for those that hold both kinds.
    if (contour.label_count() != uint32_t(k) ||
        !rst_chain_onto(contour_labels,
                        RstRemoveLabelRLE::create(contour_labels.get(), &mixed_rects, false)) ||
        !rst_chain_onto(values, RstLabelHistogramForAllLabelOuterContourRLE::create(
                                    values.get(), contour_labels.release(), &contour, k))) {
        return false;
    }
    for (uint32_t i = 1; i <= uint32_t(k); ++i) {
        if (mixed_rects[i].count == 0) {
            continue;
        }
        bool light_is_paper;
        // The differences are cut to whole numbers before they are compared. A contour of 200 with
        // light marks at 190 and dark ones at 60 gives 10 against 140, so the light marks are the
        // paper. On a tie, such as 10.2 against 10.9, the dark marks go.
        if (contour.count_at(i) > 0) {
            const double cm = contour.value_at(i);
            const long to_light = std::labs(long(cm - light_hist[0].value_at(i)));
            const long to_dark = std::labs(long(cm - dark_hist[0].value_at(i)));
            light_is_paper = to_light < to_dark;
        } else {
            // No contour pixels to compare with, for example when nothing surrounds the component:
            // 40 light against 300 dark pixels clears the light ones, and equal counts clear the
            // dark.
            light_is_paper = light_hist[0].count_at(i) < dark_hist[0].count_at(i);
        }
        // An emptied box is the order to remove that label later; the flag tells the caller that
        // this kind needs the removal pass.
        if (light_is_paper) {
            light_rects[i] = RstLabelRect{};
            light_cleared = true;
        } else {
            dark_rects[i] = RstLabelRect{};
            dark_cleared = true;
        }
    }
    return true;
}

// The labelled marks without the cleared components, as a mask in `result`.
bool without_cleared(RstNodePtr& labelled, std::vector<RstLabelRect>& rects, RstNodePtr& result) {
    // Labels with an emptied box become 0, and the threshold at 0 turns the remaining ones back
    // into marks. The reversed gray type matches that of the untouched marks, with which the
    // result may be combined.
    if (!rst_chain_onto(labelled, RstRemoveLabelRLE::create(labelled.get(), &rects, false)) ||
        !rst_chain_onto(labelled, RstConvertBits32To1ThresholdRLE::create(
                                      labelled.get(), 0, rst_color_type_gray_reverse()))) {
        return false;
    }
    result = std::move(labelled);
    return true;
}

} // namespace

// Labels the closed union of both kinds, counts each kind per label, and removes the paper-like
// kind from the labels that hold both. Components of a single kind are left as they are. The three
// inputs are consumed on success and stay with the caller on failure.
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
    RstNodePtr lin(light), din(dark);
    MarkBranches lights, darks;
    // Both holders let go, because the marks still belong to the caller after a failure. In the
    // next check `lin` is empty already, its node having moved into the first splitter, so just
    // `din` is released there.
    if (!branch_marks(lin, lights)) {
        lin.release();
        din.release();
        return nullptr;
    }
    if (!branch_marks(din, darks)) {
        din.release();
        return nullptr;
    }

    int32_t k = 0;
    std::vector<RstLabelRect> rects;
    RstNodePtr labels(joined_components(lights, darks, radius, k, rects));
    if (!labels) {
        return nullptr;
    }
    // No component means neither kind has a mark, so there is nothing to compare. The grey has no
    // reader in this case and is deleted here, since success means the inputs were taken over.
    if (k == 0) {
        labels.reset();
        RstRoot* out = pick(type, lights, darks);
        if (!out) {
            return nullptr;
        }
        RstNodePtr(grey).reset();
        guard.disarm();
        return out;
    }

    RstNodePtr lab_light, lab_dark, lab_contour;
    KindLabels light_labels, dark_labels;
    // The labels are needed three times: masked by the light marks, masked by the dark marks, and
    // unmasked for the contours.
    if (!rst_split(labels, 0, 8, {&lab_light, &lab_dark, &lab_contour}) ||
        !label_kind(lab_light, lights.labelled, light_labels) ||
        !label_kind(lab_dark, darks.labelled, dark_labels)) {
        return nullptr;
    }
    std::vector<RstHistogramDataList> light_hist, dark_hist;
    // The grey values run through one histogram node after another, each passing them on, so
    // `values` can feed the dark count and then the contour count without another splitter.
    RstNodePtr values(RstLabelHistogramForAllLabelRLE::create(grey, light_labels.counted.release(),
                                                              &light_hist, k));
    if (!values ||
        !rst_chain_onto(values, RstLabelHistogramForAllLabelRLE::create(
                                    values.get(), dark_labels.counted.release(), &dark_hist, k)) ||
        light_hist.empty() || dark_hist.empty()) {
        return nullptr;
    }
    std::vector<RstLabelRect> light_rects, dark_rects, mixed_rects;
    try {
        // Three copies, because each removal empties different boxes: one list for the light
        // marks, one for the dark, and one that selects the components to look at.
        light_rects = rects;
        dark_rects = rects;
        mixed_rects = rects;
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    bool any_mixed = false;
    // Labels start at 1, as 0 stands for no component. A component with 120 light and 0 dark
    // pixels is not mixed: its box is emptied in mixed_rects only, so it is skipped in the
    // comparison and keeps its marks.
    for (uint32_t i = 1; i <= uint32_t(k); ++i) {
        const bool mixed = light_hist[0].count_at(i) > 0 && dark_hist[0].count_at(i) > 0;
        any_mixed |= mixed;
        if (!mixed) {
            mixed_rects[i] = RstLabelRect{};
        }
    }
    bool light_cleared = false, dark_cleared = false;
    // The contour pass is skipped when no component holds both kinds; the cleared flags then stay
    // false and the marks are returned unchanged.
    if (any_mixed && !clear_paper_kinds(values, lab_contour, k, light_hist, dark_hist, mixed_rects,
                                        light_rects, dark_rects, light_cleared, dark_cleared)) {
        return nullptr;
    }
    // A kind is rebuilt only if it will be returned and has lost a component; type 0 never needs
    // the light marks, and type 1 never the dark ones.
    if ((type != 0 && light_cleared &&
         !without_cleared(light_labels.result, light_rects, lights.result)) ||
        (type != 1 && dark_cleared &&
         !without_cleared(dark_labels.result, dark_rects, darks.result))) {
        return nullptr;
    }
    RstRoot* out = pick(type, lights, darks);
    if (!out) {
        return nullptr;
    }
    // The grey values were needed only for the counts.
    values.reset();
    guard.disarm();
    return out;
}
