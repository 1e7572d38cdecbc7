/*
 * Finds marks on a lightness page by requiring two independent signs: strong contrast with the 121
 * x 121 mean and a stroke at one of seven scales. One splitter feeds the mean, the difference, the
 * stroke extraction and the strips, so they all see the same page. The combined marks and the page
 * are then cut at the same heights, and each pair goes through RstRemoveDependency to give one
 * mask. As in the other builders, a holder releases its node after the next node has taken it, and
 * the input guard is disarmed only on success.
 */
#include "imaging/mrc/yorve_for_tresk.h"

#include "imaging/color/pixel_not.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/mrc/extract_line.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/mrc/remove_dependency.h"
#include "imaging/mrc/stage_probe.h"
#include "imaging/mrc/stripe.h"
#include "imaging/pixel/average_filter.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/pixel_line_operations.h"
#include "imaging/pixel/reduce_tone_256_to_2_threshold.h"

namespace {

const char* const kWhere = "RstYorveForTresk::create()";

} // namespace

std::vector<RstRoot*> RstYorveForTresk::create(RstRoot* input, uint32_t strip_height, int reverse) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    if (!rst_require_reader(input, kWhere)) {
        return {};
    }
    const RstHeader h(*input);
    // A page of unknown height cannot be cut into strips.
    if (h.bits != 8 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.has_colormap() || h.height <= 0 || h.width <= 0) {
        rst_report(RST_E_HEADER, kWhere);
        return {};
    }
    const uint32_t page = uint32_t(h.height);
    // The height check above and this clamp keep c between 1 and the page height, so the division
    // by c further down cannot be by zero.
    const uint32_t c = strip_height == 0 || strip_height > page ? page : strip_height;

    // The mean window is 121 lines high; every user of the page reads it
    // through this splitter.
    RstNodePtr in(input);
    RstNodePtr kept, for_mean, for_diff, for_strokes, for_strips;
    if (!rst_split(in, 2, 121, {&kept, &for_mean, &for_diff, &for_strokes, &for_strips})) {
        // No splitter took the input, so the holder gives it up instead of deleting a node that is
        // still the caller's.
        in.release();
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }

    // Local contrast: ink is well above the mean around it.
    static const RstFilterWindow window{121, 121, 60, 60};
    const uint8_t zero = 0;
    if (!rst_chain_onto(for_mean, RstAverageFilter::create(for_mean.get(), window, &zero)) ||
        !rst_chain_onto(for_mean, rst_probe_stage(for_mean.get(), "121 x 121 mean"))) {
        return {};
    }
    // The two readers swap roles with `reverse`. Normally ink is high, so page minus mean is used:
    // 200 on a mean of 120 gives 80, above the limit of 40. For light content, which is low here,
    // mean minus page is used: 50 on a mean of 170 gives 120, above the stricter 60.
    RstNodePtr contrast = reverse ? std::move(for_mean) : std::move(for_diff);
    RstNodePtr minus = reverse ? std::move(for_diff) : std::move(for_mean);
    if (!rst_combine<RstPixelSub>(contrast, minus) ||
        !rst_chain_onto(contrast, RstReduceTone256To2Threshold::create(
                                      contrast.get(), reverse ? 60 : 40, 0, 255)) ||
        !rst_chain_onto(contrast, rst_probe_stage(contrast.get(), "local contrast"))) {
        return {};
    }

    // Strokes at seven scales, all read through one splitter.
    if (reverse && !rst_chain_onto(for_strokes, RstPixelNot::create(for_strokes.get()))) {
        // Light content is low in the inverted lightness; the complement makes its strokes high
        // like ordinary ink.
        return {};
    }
    struct Scale {
        uint32_t factor;
        int kind;
    };
    // Factor 2 is used twice, once with each kind; the larger factors use kind 2 alone. The order
    // must match the stage names below and the seven readers.
    static const Scale scales[] = {{2, 1}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
    static const char* const names[] = {"strokes 2 thin", "strokes 2",  "strokes 4", "strokes 6",
                                        "strokes 8",      "strokes 10", "strokes 12"};
    RstNodePtr readers[7];
    if (!rst_split(for_strokes, 2, 150,
                   {&readers[0], &readers[1], &readers[2], &readers[3], &readers[4], &readers[5],
                    &readers[6]})) {
        return {};
    }
    RstNodePtr strokes;
    for (size_t i = 0; i < 7; ++i) {
        if (!rst_chain_onto(readers[i], RstExtractLine::create(readers[i].get(), scales[i].factor,
                                                               scales[i].kind, reverse)) ||
            !rst_chain_onto(readers[i], rst_probe_stage(readers[i].get(), names[i]))) {
            return {};
        }
        // The first scale seeds the union and the others are ORed into it, so a stroke found at a
        // single scale is enough.
        if (i == 0) {
            strokes = std::move(readers[0]);
        } else if (!rst_combine<RstPixelOr>(strokes, readers[i])) {
            return {};
        }
    }
    // The contrast is 0 or 255 and so works as a mask: a stroke value survives where the contrast
    // is 255 and becomes 0 elsewhere. The threshold then reduces the result to 1 bit.
    if (!rst_combine<RstPixelAnd>(contrast, strokes) ||
        !rst_chain_onto(contrast, RstConvertBits8To1Threshold::create(contrast.get(), 128))) {
        return {};
    }

    // P / c rounded up strips of c lines, the last clamped to the page.
    const uint32_t strips = uint32_t(((uint64_t(page) * 4096) / c + 4095) / 4096);
    std::vector<uint32_t> heights;
    try {
        heights.assign(strips, c);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    RstNodesHeld grey(RstStripe::create(for_strips.get(), heights, 0, 8));
    // The strips read the page reader from here on, so the holder must not delete it as well.
    if (grey.size() == strips) {
        for_strips.release();
    }
    RstNodesHeld marks(RstStripe::create(contrast.get(), heights, 0, 8));
    if (marks.size() == strips) {
        contrast.release();
    }
    // The loop pairs entry i of both lists, so each has to hold exactly the expected number of
    // strips.
    if (grey.size() != strips || marks.size() != strips) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    RstNodesHeld result;
    for (size_t i = 0; i < strips; ++i) {
        RstRoot* clean = RstRemoveDependency::create(grey[i], marks[i], 0, nullptr, nullptr);
        if (!clean) {
            return {};
        }
        // Taken from the lists only after the cleaning node exists, which leaves both readers
        // owned by the lists if it could not be made.
        grey.take(i);
        marks.take(i);
        result.push_back(clean);
    }
    // Nothing reads this branch; it holds the splitter until the last strip is built.
    kept.reset();
    guard.disarm();
    return result.release();
}
