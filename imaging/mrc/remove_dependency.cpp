/*
 * Filters the components of a bilevel mask by what surrounds them in a grey image of the same
 * size. create labels the mask, splits the label lines among several readers and runs the image
 * through two histogram nodes, one for each component's own pixels and one for its outer contour.
 * Dependency then gives a verdict per label, in strict mode also putting large sparse components
 * to profile_of and frame_like. Rejected labels get a zeroed rectangle and a removal node; the
 * rest is turned back into packed bilevel lines. The histograms must be complete before the first
 * verdict, and the inputs are taken over only on success.
 */
#include "imaging/mrc/remove_dependency.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/geometry/clip.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/node_chain.h"
#include "imaging/mrc/projection_distribution.h"
#include "imaging/pixel/convert_bits_32_to_1_threshold.h"
#include "imaging/pixel/histogram.h"
#include "imaging/pixel/label_histogram.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/modify_label_rle.h"

namespace {

const char* const kWhere = "RstRemoveDependency::create()";

// tolerance is in grey levels on either side of the component's mean; percent is the share of
// contour pixels inside that band above which the component goes.
struct ContourTest {
    int tolerance;
    int percent;
};

// size_limit is in pixels and equals the resolution in strict mode, hence one inch. create
// initializes only this member, so the ratio and fill limits keep their defaults.
struct ShapeTest {
    uint32_t size_limit;
    uint32_t aspect_limit = 10;
    uint32_t fill_percent = 20;
};

// Lines along one profile: the window sums of 2a entries around every entry
// against `limit`, found in the lower or the upper half.
struct Halves {
    bool low = false;
    bool high = false;
};

// The half window a is half of tan 5 degrees times the other side: for other_side 1000 it is 43,
// so 86 entries are summed. Below 23 pixels a is 0 and no line is found at all. The middle entry
// of an odd profile belongs to the upper half.
Halves lines_in(const std::vector<uint32_t>& profile, uint32_t other_side, uint32_t limit) {
    Halves found;
    const size_t n = profile.size();
    // tan 5 degrees in double: a component skewed that much still shows its
    // lines within one window.
    const double t = std::tan(5.0 * 3.14159265358979323846 / 180.0);
    const uint64_t a = uint64_t(t * double(other_side) * 0.5);
    if (a == 0 || n == 0) {
        return found;
    }
    // The window would cover the whole profile from every position, so one sum answers for both
    // halves.
    if (a >= n) {
        uint64_t sum = 0;
        for (uint32_t v : profile) {
            sum += v;
        }
        found.low = found.high = sum > limit;
        return found;
    }
    // Window x - a + 1 ... x + a, clipped; slid one entry at a time.
    uint64_t sum = 0;
    // Loads entries 0 to a - 1; the first pass below adds entry a, which completes the clipped
    // window for x = 0.
    for (size_t i = 0; i < std::min<size_t>(n, size_t(a)); ++i) {
        sum += profile[i];
    }
    for (size_t x = 0; x < n && !(found.low && found.high); ++x) {
        if (x + size_t(a) < n) {
            sum += profile[x + size_t(a)];
        }
        if (x >= size_t(a)) {
            // The entry leaving was added earlier, so the unsigned sum cannot wrap. At x = a it is
            // entry 0, which leaves 1 to 2a.
            sum -= profile[x - size_t(a)];
        }
        if (sum > limit) {
            (x < n / 2 ? found.low : found.high) = true;
        }
    }
    return found;
}

// The profile of label `label` within its box widened by one pixel.
bool profile_of(RstDivide* labels, uint32_t label, uint32_t count, uint32_t x, uint32_t y,
                uint32_t w, uint32_t h, RstProjectionData& data) {
    // A separate reader from the splitter, used for this one label. The last node fills data while
    // it is initiated, so the chain may end with top on return.
    RstNodePtr top;
    if (!rst_split_reader(labels, top) ||
        !rst_chain_onto(top, RstClip::create(top.get(), x, y, w, h))) {
        return false;
    }
    const std::vector<int32_t> only{int32_t(label)};
    if (!rst_chain_onto(top, RstExtractLabelRLE::create(top.get(), &only, int32_t(count), false)) ||
        !rst_chain_onto(top, RstConvertBits32To1ThresholdRLE::create(
                                 top.get(), 0, rst_color_type_gray_reverse())) ||
        !rst_chain_onto(top, RstProjectionDistribution::create(top.get(), &data))) {
        return false;
    }
    return true;
}

} // namespace

bool RstRemoveDependency::frame_like(const RstProjectionData& profile) {
    // For a profile 400 wide and 300 high, a is 13, and 26 neighbouring columns must together hold
    // more than 300 set pixels. A full-height line one pixel thick reaches just 300 and fails
    // alone; at two pixels it gives 600 and passes.
    const Halves columns = lines_in(profile.columns, profile.height, profile.height);
    const Halves rows = lines_in(profile.rows, profile.width, profile.width);
    const bool any_columns = columns.low || columns.high;
    const bool any_rows = rows.low || rows.high;
    return (columns.low && columns.high && any_rows) || (rows.low && rows.high && any_columns);
}

namespace {

// Components at most `speck` wide and high cleared from the labels; false
// after a report.
bool clear_specks(RstNodePtr& labels, std::vector<RstLabelRect>& rects, uint32_t speck) {
    bool specks = false;
    // Entry 0 is no component, so labels start at 1. Edges are inclusive: left 10 and right 12
    // make a width of 3, still a speck at a limit of 3 if the height fits too.
    for (size_t l = 1; l < rects.size(); ++l) {
        RstLabelRect& r = rects[l];
        if (r.right - r.left + 1 <= speck && r.bottom - r.top + 1 <= speck) {
            r = {0, 0, 0, 0, 0};
            specks = true;
        }
    }
    return !specks || rst_chain_onto(labels, RstRemoveLabelRLE::create(labels.get(), &rects, true));
}

// Which components depend on their surroundings: a mark whose ring of
// surrounding pixels is mostly its own grey is background, and (strict) one
// without a ring, or a filled block an inch or more across that is not a
// frame.
struct Dependency {
    bool strict;
    ContourTest contour;
    ShapeTest shape;
    uint32_t width, height, count;
    RstDivide* labels;
    const std::vector<RstLabelRect>& rects;
    const RstHistogramDataList& own;
    const RstHistogramDataList& around;

    // False after a report.
    bool goes(uint32_t l, bool& remove) const {
        const uint32_t ring = around.count_at(l);
        remove = false;
        if (strict && ring == 0) {
            remove = true;
            return true;
        }
        // Adding 0.5 rounds to the nearest level: 99.6 becomes 100, and a tolerance of 20 gives
        // the band 80 to 120, cut off at 0 and 255.
        const int mean = int(own.value_at(l) + 0.5);
        const int lo = std::max(mean - contour.tolerance, 0);
        const int hi = std::min(mean + contour.tolerance, 255);
        // A negative tolerance can put lo above hi; then nothing counts as the component's own
        // grey.
        const uint64_t c = lo <= hi ? around.range_at(l, uint32_t(lo), uint32_t(hi)) : 0;
        // Testing c first keeps an empty ring, which gets this far outside strict mode, away from
        // the division. The quotient is truncated: at a limit of 10, 109 of 1000 contour pixels
        // give 10 and the component stays, 110 give 11 and it goes.
        remove = c != 0 && 100 * c / ring > uint64_t(contour.percent);
        if (remove || !strict) {
            return true;
        }
        const RstLabelRect& r = rects[l];
        // The comparisons with 0 keep the unsigned edges from wrapping when the component touches
        // the left or top border.
        const uint32_t x0 = r.left > 0 ? r.left - 1 : 0;
        const uint32_t y0 = r.top > 0 ? r.top - 1 : 0;
        const uint32_t x1 = std::min(r.right + 1, width - 1);
        const uint32_t y1 = std::min(r.bottom + 1, height - 1);
        const uint32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
        if (w < shape.size_limit && h < shape.size_limit) {
            return true; // smaller than an inch both ways: kept
        }
        // Whole-number ratios: 329 by 30 gives 10 and goes on to the next test, 330 by 30 gives 11
        // and is kept.
        if (h / w > shape.aspect_limit || w / h > shape.aspect_limit) {
            return true; // long and thin: a rule
        }
        // In a box of 320 by 200, 13440 pixels are 21 percent and go; 13439 truncate to 20 and
        // leave the verdict to the profiles.
        if (100 * uint64_t(r.count) / (uint64_t(w) * h) > shape.fill_percent) {
            remove = true;
            return true;
        }
        RstProjectionData profile;
        if (!profile_of(labels, l, count, x0, y0, w, h, profile)) {
            return false;
        }
        remove = !RstRemoveDependency::frame_like(profile);
        return true;
    }
};

} // namespace

RstRoot* RstRemoveDependency::create(RstRoot* image, RstRoot* mask, int strict,
                                     const RstYorveParam* param, bool* found) {
    // Declared first and so destroyed last: on a failing return the guard is still in force while
    // the node pointers below are torn down.
    RstInputGuard guard(image, mask);
    if (!rst_require_readers({image, mask}, kWhere, !strict || (param && found))) {
        return nullptr;
    }
    const RstHeader i(*image), m(*mask);
    auto plain = [](const RstHeader& h, int bits) {
        return h.bits == bits && h.samples == 1 && h.sample_format == RST_SAMPLE_UINT &&
               h.encoding_form == RST_FORM_RAW && !h.has_colormap();
    };
    // Negative sizes must be refused here, because width and height are cast to uint32_t for the
    // verdicts.
    if (!plain(i, 8) || !plain(m, 1) || i.width != m.width || i.height != m.height || i.width < 0 ||
        i.height < 0) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    // param may be null outside strict mode, so it is read only under strict.
    const ContourTest contour = strict
                                    ? ContourTest{param->contour_tolerance, param->contour_percent}
                                    : ContourTest{20, 10};
    // The 400 is a mere filler: without strict, goes returns before it looks at the shape.
    const ShapeTest shape{strict ? param->resolution : 400u};

    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    RstNodePtr labels(RstGetLabelRectInfoRLE::create(mask, &count, &rects));
    if (!labels) {
        return nullptr;
    }
    if (strict && !clear_specks(labels, rects, param->speck_size)) {
        return nullptr;
    }
    uint32_t n = rects.empty() ? 0 : uint32_t(rects.size() - 1);

    RstNodePtr values(image); // the image, then the histogram nodes over it
    // Not null while values holds the bare image, which stays the caller's until success; every
    // failing exit in that state has to release it first.
    RstRoot* kept_image = image;
    if (n > 0) {
        RstNodePtr own_labels, contour_labels, result_labels;
        RstDivide* split = rst_split(labels, 0, 8, {&own_labels, &contour_labels, &result_labels});
        if (!split) {
            values.release();
            return nullptr;
        }
        std::vector<RstHistogramDataList> own;
        RstHistogramDataList around(n, 8);
        if (around.label_count() != n) {
            values.release();
            return nullptr;
        }
        // The histogram nodes take their label readers over, also when they fail.
        RstRoot* counted = RstLabelHistogramForAllLabelRLE::create(
            values.get(), own_labels.release(), &own, int32_t(n));
        if (!counted) {
            values.release();
            return nullptr;
        }
        // Released before the reset, which would otherwise end the image that the new node reads
        // from.
        values.release();
        values.reset(counted);
        if (!rst_chain_onto(values,
                            RstLabelHistogramForAllLabelOuterContourRLE::create(
                                values.get(), contour_labels.release(), &around, int32_t(n)))) {
            return nullptr;
        }
        // The verdicts index this list with the labels 1 to n, so its length has to agree.
        if (own.empty() || own[0].label_count() != n) {
            return nullptr;
        }
        const Dependency dependency{
            strict != 0, contour, shape, uint32_t(i.width), uint32_t(i.height), n, split,
            rects,       own[0],  around};
        uint32_t removed = 0;
        // goes(l) reads no rectangle but rects[l], so zeroing entries already judged does not
        // disturb later labels, although dependency refers to the same vector.
        for (uint32_t l = 1; l <= n; ++l) {
            bool remove = false;
            if (!dependency.goes(l, remove)) {
                return nullptr;
            }
            if (remove) {
                rects[l] = {0, 0, 0, 0, 0};
                ++removed;
            }
        }
        // This reader has to live through the loop: goes draws further readers from split, and a
        // splitter goes with its last reader.
        labels = std::move(result_labels);
        if (removed > 0 &&
            !rst_chain_onto(labels, RstRemoveLabelRLE::create(labels.get(), &rects, false))) {
            return nullptr;
        }
        n -= removed;
        kept_image = nullptr;
    }
    // Threshold 0 parts label 0 from the component numbers; the decoder then makes packed lines of
    // the runs.
    if (!rst_chain_onto(labels, RstConvertBits32To1ThresholdRLE::create(
                                    labels.get(), 0, rst_color_type_gray_reverse())) ||
        !rst_chain_onto(labels, RstDecodeRLE::create(labels.get()))) {
        if (kept_image) {
            values.release(); // the caller's image, back through the guard
        }
        return nullptr;
    }
    if (found) {
        *found = n > 0;
    }
    // The grey values are no longer needed once the result exists.
    guard.disarm();
    // On return values ends the image together with its histogram nodes, while the mask lives on
    // beneath the returned chain.
    return labels.release();
}
