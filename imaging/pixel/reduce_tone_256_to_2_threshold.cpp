/*
 * Turns grey lines into two-valued byte lines and, in the second variant, picks the cut-off
 * itself. That variant puts a histogram node over the input, takes the finished counts right after
 * its creation, lets choose_threshold() search bins 0 to 40 and sets the plain threshold node on
 * top of the histogram node. The plain node converts in the caller's buffer and keeps no line of
 * its own.
 */
#include "imaging/pixel/reduce_tone_256_to_2_threshold.h"

#include <algorithm>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstRoot* RstReduceTone256To2Threshold::create(RstRoot* input, uint8_t threshold, uint8_t low,
                                              uint8_t high) {
    const char* where = "RstReduceTone256To2Threshold::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 8 || h.samples != 1 || h.encoding_form != RST_FORM_RAW || h.has_colormap()) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstReduceTone256To2Threshold(
                              input, threshold, low, high)),
                          guard);
}

bool RstReduceTone256To2Threshold::initiate() {
    RstHeader h(*input());
    bytes_per_line_ = h.width * h.samples;
    return true;
}

int RstReduceTone256To2Threshold::read(uint8_t* line) {
    if (source()->read(line) != bytes_per_line_) {
        return 0;
    }
    const uint8_t t = threshold_, lo = low_, hi = high_;
    for (int i = 0; i < bytes_per_line_; ++i) {
        // A sample equal to the threshold goes low: with t = 40, 40 becomes lo and 41 becomes hi.
        line[i] = line[i] > t ? hi : lo;
    }
    return bytes_per_line_;
}

uint8_t RstReduceTone256To2ThresholdByHist::choose_threshold(const RstHistogramData& histogram,
                                                             uint64_t total) {
    constexpr int peak_end = 40;
    // Smoothing over three bins, fewer at the ends, rounded half up.
    double s[256];
    for (int i = 0; i < 256; ++i) {
        int lo = std::max(0, i - 1), hi = std::min(255, i + 1);
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            sum += histogram.count(uint32_t(j));
        }
        s[i] = double(int64_t(sum / (hi - lo + 1) + 0.5));
    }
    int p = 0;
    for (int i = 1; i <= peak_end; ++i) {
        // The strict comparison keeps the darkest of equal peaks.
        if (s[i] > s[p]) {
            p = i;
        }
    }
    if (p == peak_end) {
        return peak_end;
    }
    // The lower of the two limits rules: 1,000,000 pixels and a peak of 60000 give 10000 and
    // 12000, so a bin must stay under 10000. With fewer than 100 pixels l1 is 0, no bin passes and
    // the result is 40.
    const int64_t l1 = int64_t(0.01 * double(total));
    const int64_t l2 = int64_t(0.2 * s[p]);
    auto below = [&](int j) { return s[j] < double(l1) && s[j] < double(l2); };
    for (int j = p; j < peak_end; ++j) {
        // On a flat valley floor the first bin is taken, because the left side must fall while the
        // right side may be equal.
        bool valley = (j == 0 || s[j] < s[j - 1]) && s[j + 1] >= s[j];
        if (valley && below(j)) {
            return uint8_t(j);
        }
    }
    // Without a low enough valley, the first bin under both limits serves, even on a slope that is
    // still falling.
    for (int j = p; j < peak_end; ++j) {
        if (below(j)) {
            return uint8_t(j);
        }
    }
    return peak_end;
}

RstRoot* RstReduceTone256To2ThresholdByHist::create(RstRoot* input) {
    const char* where = "RstReduceTone256To2ThresholdByHist::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 8 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.has_colormap()) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    std::vector<RstHistogramData> histograms;
    RstRoot* counted = RstHistogram::create(input, &histograms);
    if (!counted) {
        return nullptr;
    }
    uint8_t t = choose_threshold(histograms.front(), uint64_t(h.width) * uint64_t(h.height));
    RstRoot* node = RstReduceTone256To2Threshold::create(counted, t, 0, 255);
    if (!node) {
        counted->end();
        return nullptr;
    }
    guard.disarm();
    return node;
}
