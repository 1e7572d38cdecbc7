// Quarter turns and the left-right mirror of bilevel run-length lines
// (encoding form 15: ascending {first, last} runs of 1-pixels ended by
// {-1, -1}), without expanding a line to pixels. Runs from outside are
// clipped to the line's width and dropped when nothing is left of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/node.h"

// The runs of one output line while they are collected.
struct EdgeVector {
    bool open = false;
    int32_t start = 0;
    int32_t last = 0;
    std::vector<int32_t> words; // finished runs as {first, last} pairs

    // False after reporting -1 "EdgeVector::push()": the run could not be
    // kept.
    bool push(int32_t first, int32_t last_column);
    int32_t used() const { return int32_t(words.size()); }
};

// One EdgeVector per output line.
struct RstEdgeList {
    int32_t count = 0;
    std::unique_ptr<EdgeVector[]> lines;

    // False after reporting -1 "RstEdgeList::RstEdgeList()".
    bool allocate(int32_t lines_count);
};

class RstRotate90RLE : public RstProcess {
public:
    // Angle 0 returns the input; -2 without input or for an angle that is
    // not a multiple of 90; -3 for input other than 1-bit form 15.
    static RstRoot* create(RstRoot* input, int32_t degrees);

    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override { line_ = 0; }
    // Room for the most runs a line of the output width can hold.
    int line_bytes() const override;

private:
    RstRotate90RLE(RstRoot* input, int32_t degrees);
    bool rotate_columns(bool clockwise, const char* where);
    bool rotate180();
    // Reads input row `r` into `line`; the runs it holds, clipped to the
    // input width, or -1 when the input ended early.
    int32_t read_row(uint8_t* line, std::vector<int32_t>& runs);

    RstHeader in_header_;
    int32_t out_width_ = 0;
    int32_t out_height_ = 0;
    int32_t degrees_ = 0;
    int32_t line_ = 0;
    RstEdgeList edges_;
};

class RstMirrorXRLE : public RstProcess {
public:
    // -2 without input, -3 for input other than 1-bit form 15.
    static RstRoot* create(RstRoot* input);

    void header(RstHeader& header) const override { input()->header(header); }
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return in_line_bytes_; }

private:
    explicit RstMirrorXRLE(RstRoot* input);

    int32_t in_line_bytes_ = 0;
    int32_t last_column_ = 0;
    std::unique_ptr<uint8_t[]> scratch_;
    std::vector<int32_t> runs_;
};
