// Connected-component labelling of a bilevel image into N-bit run-length
// label lines (form 16): every run of set pixels comes out as {label, first,
// last}. Only the runs of every row are kept, never a pixel raster, so whole
// pages are labelled in memory proportional to their runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/core/rle_line.h"
#include "imaging/pixel/label_runs.h"

class RstLabelingRLE : public RstProcess {
public:
    // Input: 1 bit, 1 sample, sample format 0, packed lines (form 0, through
    // RstEncodeRLE) or bilevel run-length lines (form 15); else -3, none -2.
    // When it returns, the whole image is labelled, `count` holds the number
    // of components and the input has been ended.
    static RstLabelingRLE* create(RstRoot* input, int32_t* count);
    ~RstLabelingRLE() override = default;

    void header(RstHeader& header) const override { header = header_; }
    bool initiate() override;
    // The next row's runs {final label, first, last} and the end entry
    // {0, -1, -1}: runs x 12 + 12 bytes; 0 after the last row.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override { position_ = 0; }
    // width x 12 + 12: one run per column and the end entry.
    int line_bytes() const override { return line_bytes_; }

private:
    RstLabelingRLE(RstRoot* input, int32_t* count) : RstProcess(input), count_(count) {}
    bool labeling();
    // Replaces the provisional labels of the rows up to `y` by final numbers.
    void rewrite_through(uint32_t y);

    int32_t* count_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int line_bytes_ = 0;
    RstHeader header_;
    std::vector<std::unique_ptr<RstRLELineN32>> rows_;
    RstLabelTable table_;
    uint32_t components_ = 0;
    uint32_t rewritten_ = 0;
    uint32_t position_ = 0;
};
