// Histograms of an 8-bit image counted separately for every labelled
// component: over the component's own pixels, or over the background pixels
// around it. Each node counts while it is created, ends the label node it
// was given, and then delivers the image unchanged from row 0, so that the
// node of one count can be the image of the next.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/pixel/histogram.h"

class RstLabelHistogram : public RstProcess {
public:
    // Ends the label node when the counting never did.
    ~RstLabelHistogram() override;

    void header(RstHeader& header) const override { input()->header(header); }
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

protected:
    // `label` is the caller's reference, taken over: the node ends it once.
    RstLabelHistogram(RstRoot* image, RstRoot* label);

    // The checks of every create: readers given and `args_ok` (else -2);
    // image 8 bits, raw lines, sample format 0; labels 32 bits, 1 sample,
    // sample format 0, colour type none, no colormap, the image's size
    // (else -3). On failure the label node is ended before the report.
    static bool inputs_ok(RstRoot* image, RstRoot* label, bool args_ok, const char* where);

    RstRead* image() const { return static_cast<RstRead*>(input()); }
    RstRead* labels() const { return static_cast<RstRead*>(label_); }
    void end_label();
    // The image was read once while counting: the first read or skip
    // delivers it again from row 0.
    void counted() { reset_due_ = true; }
    // Ends the label node when the scope is left, also by a thrown report.
    struct LabelRelease {
        RstLabelHistogram* node;
        ~LabelRelease() { node->end_label(); }
    };
    // Brings the image to row `y` from row `at` by skipping; false when it
    // ends first.
    bool seek_image(uint32_t& at, uint32_t y);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int samples_ = 0;
    int line_bytes_ = 0;
    int label_line_bytes_ = 0;

private:
    RstRoot* label_;
    bool reset_due_ = false;
};

// Per label, one 256-bin histogram per image channel over the label's pixels
// of a label raster (32-bit words, form 0), optionally only within a range.
class RstLabelHistogramForAllLabel : public RstLabelHistogram {
public:
    // After it returns `output` holds count + 1 entries: entry 0 null, entry
    // l a vector of one histogram per channel, all owned by the vector's
    // owner (the entries it held before are deleted). A range must fit the
    // image (its last row inside, a begin and an end column for every row of
    // it, end columns inside the width); else -2. An end column of 0 counts
    // as an empty row.
    static RstLabelHistogramForAllLabel*
    create(RstRoot* image, RstRoot* label, std::vector<std::vector<RstHistogramData*>*>* output,
           int32_t count, const RstRectangleRange* range);

    bool initiate() override;

private:
    RstLabelHistogramForAllLabel(RstRoot* image, RstRoot* label,
                                 std::vector<std::vector<RstHistogramData*>*>* output,
                                 uint32_t count, const RstRectangleRange* range)
        : RstLabelHistogram(image, label), output_(output), count_(count), range_(range) {}
    bool count_all();
    // Adds the columns first ... last of one row.
    void count_row(const uint8_t* image, const uint32_t* labels, uint32_t first, uint32_t last);

    std::vector<std::vector<RstHistogramData*>*>* output_;
    uint32_t count_;
    const RstRectangleRange* range_;
};

// Per image channel, one list of per-label histograms over the pixels of N-bit
// run-length label lines (form 16).
class RstLabelHistogramForAllLabelRLE : public RstLabelHistogram {
public:
    // `output` gets one list of `count` histograms per channel; lists it
    // already holds stay as they are. Labels 0 and above a list's count are
    // not counted.
    static RstLabelHistogramForAllLabelRLE* create(RstRoot* image, RstRoot* label,
                                                   std::vector<RstHistogramDataList>* output,
                                                   int32_t count);

    bool initiate() override;

private:
    RstLabelHistogramForAllLabelRLE(RstRoot* image, RstRoot* label,
                                    std::vector<RstHistogramDataList>* output, uint32_t count)
        : RstLabelHistogram(image, label), output_(output), count_(count) {}
    bool count_all();

    std::vector<RstHistogramDataList>* output_;
    uint32_t count_;
};

// Per label, the histogram of the background pixels 8-adjacent to it (its
// outer contour) in a one-channel image, from N-bit run-length label lines.
class RstLabelHistogramForAllLabelOuterContourRLE : public RstLabelHistogram {
public:
    // `list` is the caller's, made with one 8-bit histogram per label; its
    // own count bounds the labels counted. `count` must not be 0 (-2).
    static RstLabelHistogramForAllLabelOuterContourRLE*
    create(RstRoot* image, RstRoot* label, RstHistogramDataList* list, int32_t count);

    bool initiate() override;

private:
    RstLabelHistogramForAllLabelOuterContourRLE(RstRoot* image, RstRoot* label,
                                                RstHistogramDataList* list)
        : RstLabelHistogram(image, label), list_(list) {}
    bool count_all();

    RstHistogramDataList* list_;
};
