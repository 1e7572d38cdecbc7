// Histograms of sample values, lists of them by label, the per-row column
// range of a region, and the node that counts a whole image while it is
// created and then passes its lines through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/page_memory.h"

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
        weighted_ += uint64_t(i) * n;
    }
    // Both 0 for an empty histogram.
    double mean() const;
    double variance() const;

    uint32_t bin_count() const { return bin_count_; }
    uint32_t total() const { return total_; }
    const std::vector<uint32_t>& bins() const { return bins_; }

    // Whether 2^bits bins can be made; when not, after the report the
    // constructor makes.
    static bool bits_ok(int bits);

private:
    uint32_t bin_count_ = 0;
    std::vector<uint32_t> bins_;
    uint32_t total_ = 0;
    // Every value times its count, summed, so that the mean takes no pass
    // over the bins; below 2^63, as there are fewer than 2^31 bins and the
    // total is 32 bits.
    uint64_t weighted_ = 0;
};

// One histogram per label; labels count from 1. A strip has thousands of
// labels, most of whose histograms hold a few values: the bins lie in
// chunks of 16, made for a label when a value of the chunk first comes, so
// that the list costs what its labels hold rather than 2^bits bins each.
class RstHistogramDataList {
public:
    RstHistogramDataList(uint32_t labels, int bits);
    RstHistogramDataList(const RstHistogramDataList& other);
    // A list moved from has no labels.
    RstHistogramDataList(RstHistogramDataList&& other) noexcept : RstHistogramDataList() {
        swap(other);
    }
    RstHistogramDataList& operator=(RstHistogramDataList other) noexcept;

    double value_at(uint32_t label) const;
    uint32_t count_at(uint32_t label) const { return totals_[label - 1]; }
    // Bin `value` of the label's histogram.
    uint32_t bin_at(uint32_t label, uint32_t value) const {
        return pool_[size_t(chunks_[chunk_slot(label, value)]) * kChunk + value % kChunk];
    }
    // The sum of bins `first` ... `last` of the label's histogram.
    uint64_t range_at(uint32_t label, uint32_t first, uint32_t last) const;
    // The label's histogram as a histogram of its own.
    RstHistogramData entry_at(uint32_t label) const;
    void add(uint32_t label, uint32_t value) { add(label, value, 1); }
    void add(uint32_t label, uint32_t value, uint32_t n) {
        uint32_t& chunk = chunks_[chunk_slot(label, value)];
        if (chunk == 0) {
            chunk = new_chunk();
        }
        pool_[size_t(chunk) * kChunk + value % kChunk] += n;
        totals_[label - 1] += n;
        weighted_[label - 1] += uint64_t(value) * n;
    }

    uint32_t label_count() const { return label_count_; }
    int bits() const { return bits_; }
    uint32_t bin_count() const { return bin_count_; }

private:
    RstHistogramDataList() : label_count_(0), bits_(0) {}
    void swap(RstHistogramDataList& other) noexcept;
    static constexpr uint32_t kChunk = 16;
    size_t chunk_slot(uint32_t label, uint32_t value) const {
        return size_t(label - 1) * chunks_per_label_ + value / kChunk;
    }
    // A zeroed chunk's number; the pool grows by doubling. Throws
    // std::bad_alloc when it cannot.
    uint32_t new_chunk() {
        if (used_ == capacity_) {
            grow_pool();
        }
        std::fill_n(pool_.get() + used_ * kChunk, kChunk, 0u);
        return uint32_t(used_++);
    }
    void grow_pool();

    uint32_t label_count_;
    int bits_;
    uint32_t bin_count_ = 0;
    uint32_t chunks_per_label_ = 0;
    // Per label and chunk, its chunk in the pool; 0, a chunk of zeros that
    // stays so, while the label has no value in it.
    std::vector<uint32_t, RstPageAllocator<uint32_t>> chunks_;
    // The chunks made so far, `used_` of room for `capacity_`: only those
    // are ever written, so that a pool sized for a strip's labels costs what
    // its labels hold.
    RstPageArray<uint32_t> pool_;
    size_t used_ = 0;
    size_t capacity_ = 0;
    std::vector<uint32_t> totals_;
    std::vector<uint64_t> weighted_;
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
