// Histograms of sample values, lists of them by label, the per-row column
// range of a region, and the node that counts a whole image while it is
// created and then passes its lines through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/node.h"

class RstHistogramData {
public:
    // 2^bits bins, all 0. Bits 0: -2 "RstHistogramData"; bins that cannot
    // be made: -1 with the same text (the histogram then has none).
    explicit RstHistogramData(int bits);
    RstHistogramData(const RstHistogramData&) = default;
    RstHistogramData& operator=(const RstHistogramData&) = default;
    virtual ~RstHistogramData() = default;

    uint32_t count(uint32_t i) const { return bins_[i]; }
    void add(uint32_t i, uint32_t n) {
        bins_[i] += n;
        total_ += n;
    }
    // Both 0 for an empty histogram.
    double mean() const;
    double variance() const;

    uint32_t bin_count() const { return bin_count_; }
    uint32_t total() const { return total_; }
    const std::vector<uint32_t>& bins() const { return bins_; }

private:
    uint32_t bin_count_ = 0;
    std::vector<uint32_t> bins_;
    uint32_t total_ = 0;
};

// One histogram per label; labels count from 1.
class RstHistogramDataList {
public:
    RstHistogramDataList(uint32_t labels, int bits);

    double value_at(uint32_t label) const { return entry_at(label).mean(); }
    uint32_t count_at(uint32_t label) const { return entry_at(label).total(); }
    const RstHistogramData& entry_at(uint32_t label) const { return histograms_[label - 1]; }
    RstHistogramData& entry_at(uint32_t label) { return histograms_[label - 1]; }
    void add(uint32_t label, uint32_t value) { histograms_[label - 1].add(value, 1); }

    uint32_t label_count() const { return label_count_; }
    int bits() const { return bits_; }

private:
    uint32_t label_count_;
    int bits_;
    std::vector<RstHistogramData> histograms_;
};

// The columns of a region row by row; a new range is every whole row.
class RstRectangleRange {
public:
    // -1 "RstRectangleRange::RstRectangleRange()" when the rows cannot be made.
    RstRectangleRange(uint32_t width, uint32_t height);
    RstRectangleRange(const RstRectangleRange&) = default;
    RstRectangleRange& operator=(const RstRectangleRange&) = default;

    uint32_t begin_column(uint32_t row) const { return begin_[row]; }
    uint32_t end_column(uint32_t row) const { return end_[row]; }

    uint32_t width;
    uint32_t height;
    std::vector<uint32_t> begin_;
    std::vector<uint32_t> end_;
    uint32_t first_row;
    uint32_t last_row;
};

// Counts the input while it is initiated; afterwards delivers its lines.
class RstHistogramCore : public RstProcess {
public:
    void header(RstHeader& header) const override { input()->header(header); }
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }
    // Adds one input line to the histograms.
    virtual void count_line(const uint8_t* line) = 0;

protected:
    RstHistogramCore(RstRoot* input, std::vector<RstHistogramData>* output);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Brings the input back to line 0 after the counting pass.
    void rewind_once();

    std::vector<RstHistogramData>* output_;
    int samples_ = 0;
    int bits_ = 8;
    int width_ = 0;
    int line_bytes_ = 0;
    std::unique_ptr<uint8_t[]> line_;
    bool reset_due_ = false;
};

class RstHistogram : public RstHistogramCore {
public:
    // One 256-bin histogram per channel in `output`, complete on return.
    // Input: 8 bits, raw lines, sample format 0 (-3); none -2.
    static RstRoot* create(RstRoot* input, std::vector<RstHistogramData>* output);
    void count_line(const uint8_t* line) override;

private:
    using RstHistogramCore::RstHistogramCore;
};
