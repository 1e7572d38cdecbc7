// Labelling with measurement: the bounding box and the pixel count of every
// component, in a table indexed by label. Record 0 belongs to the background
// and keeps its initial value; a record with count 0 marks a label without
// pixels (after removal).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pixel/labeling.h"
#include "imaging/pixel/labeling_rle.h"

// The inclusive box and the pixel count of one label.
struct RstLabelRect {
    uint32_t left;
    uint32_t right;
    uint32_t top;
    uint32_t bottom;
    uint32_t count;

    // The value every record starts with: the first pixel sets all four
    // bounds.
    static RstLabelRect initial(uint32_t width, uint32_t height) {
        return {width, 0, height, 0, 0};
    }
    void add(uint32_t first, uint32_t last, uint32_t row) {
        left = first < left ? first : left;
        right = last > right ? last : right;
        top = row < top ? row : top;
        bottom = row > bottom ? row : bottom;
        count += last - first + 1;
    }
    bool operator==(const RstLabelRect&) const = default;
};

// Labels into a label raster and measures every label.
class RstGetLabelRectInfo : public RstLabeling {
public:
    // Input: one sample, sample format 0, and 8 bits raw (pixels equal to
    // `match` are the foreground) or 1 bit packed (through RstEncodeRLE) or
    // as bilevel run-length lines; else -3, no input -2. On return `count`
    // holds the number of components and `rects` count + 1 records.
    static RstGetLabelRectInfo* create(RstRoot* input, uint8_t match, int32_t* count,
                                       std::vector<RstLabelRect>* rects);
    // The same with separately allocated records: those the vector holds are
    // deleted and it is filled with new ones, which its owner deletes. On any
    // failure the vector is left empty, every record it held deleted once.
    static RstGetLabelRectInfo* create(RstRoot* input, uint8_t match, int32_t* count,
                                       std::vector<RstLabelRect*>* rects);
    ~RstGetLabelRectInfo() override = default;

    bool initiate() override;

private:
    RstGetLabelRectInfo(RstRoot* input, uint8_t match, int32_t* count,
                        std::vector<RstLabelRect>* rects)
        : RstLabeling(input, match, count), rects_(rects) {
        end_inputs_when_done_ = false;
    }

    std::vector<RstLabelRect>* rects_;
};

struct RstGetLabelRectInfoRLE {
    // Labels a bilevel image (1 bit, 1 sample, sample format 0, form 0 or
    // 15; else -3, none -2) into run-length label lines, measures every
    // label into `rects` (count + 1 records) and returns the labelling,
    // positioned at row 0. None when the table cannot be sized (-1).
    static RstLabelingRLE* create(RstRoot* input, int32_t* count, std::vector<RstLabelRect>* rects);
};

// Deletes every record the vector holds and empties it.
void rst_delete_label_rects(std::vector<RstLabelRect*>& rects);
