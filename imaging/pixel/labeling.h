// Connected-component labelling into a label raster: every foreground pixel
// receives the number of its 8-connected component, numbered 1, 2, ... in
// the order of each component's first pixel in raster order; background
// pixels receive 0. The whole image is labelled while the node is initiated;
// the raster is then delivered row by row, 32-bit labels, one sample.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/core/page_memory.h"
#include "imaging/pixel/label_runs.h"

class RstLabeling : public RstProcess {
public:
    ~RstLabeling() override = default;

    void header(RstHeader& header) const override { header = header_; }
    // Labels the whole input; the count goes to the caller's word.
    bool initiate() override;
    // The next row of final labels, 4 x width bytes; 0 after the last row.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override { position_ = 0; }
    int line_bytes() const override { return line_bytes_; }

protected:
    // Made by the label-rectangle node only. Input: bilevel run-length
    // lines (form 15) or 8-bit raw lines whose bytes equal to `match` are
    // the foreground.
    RstLabeling(RstRoot* input, uint8_t match, int32_t* count);

    RstRead* source() const { return static_cast<RstRead*>(input()); }
    uint32_t* row(uint32_t y) const { return raster_.get() + size_t(y) * width_; }

    uint8_t match_;
    int32_t* count_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int line_bytes_ = 0;
    int input_line_bytes_ = 0;
    RstHeader header_;
    RstPageArray<uint32_t> raster_;
    RstLabelTable table_;
    uint32_t components_ = 0;
    // Rows whose provisional labels have been replaced by final numbers.
    uint32_t resolved_ = 0;
    uint32_t position_ = 0;
    // Cleared by the rectangle node, which ends the inputs after its pass.
    bool end_inputs_when_done_ = true;

private:
    // Bilevel runs, row by row. False after a report, or without one when
    // the input ends early.
    bool labeling1();
    // 8-bit pixels equal to the match value.
    bool labeling();
    // Labels one row's runs against the row above and writes them.
    bool label_row(uint32_t y, const RstRun* runs, int count, const char* where);

    RstRunJoiner joiner_;
    std::vector<RstRunN> above_;
    std::vector<RstRunN> current_;
    std::vector<uint32_t> labels_;
};
