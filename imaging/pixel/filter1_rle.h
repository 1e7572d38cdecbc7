// Growing and shrinking the set pixels of bilevel images by a square of side
// 2r + 1. The run-length filters keep a window of 2r + 1 run lines, each
// widened or narrowed by r columns as it enters, and combine the window
// into each output line (union to grow, intersection to shrink) without
// ever expanding a line to pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/rle_line.h"

class RstFilter1RLE : public RstProcess {
public:
    void header(RstHeader& header) const override { input()->header(header); }
    // A radius at or above the width: -2 "RstRLELineEx::sifht_x()", once.
    bool initiate() override;
    int read(uint8_t* line) override;
    // Never past the last row: at most height - position - 1 rows.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    // Room for the most runs a line of the width can hold.
    int line_bytes() const override { return line_bytes_; }

protected:
    // `shift` > 0 widens every entering line by that many columns on both
    // sides, < 0 narrows it.
    RstFilter1RLE(RstRoot* input, uint32_t r, int64_t shift);

    // Combines the window's 2r + 1 lines into `out`; returns its bytes.
    virtual int combine(RstRun* out) = 0;

    // Line k of the window (0 ... 2r, top first) and its run count.
    const RstRun* slot(uint32_t k) const { return window_[k]; }
    int slot_runs(uint32_t k) const { return counts_[k]; }
    uint32_t window_size() const { return size_; }
    RstRun* work() const { return work_; }

private:
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Reads the next input row into window slot k (an empty line past the
    // last row), changed by the shift.
    bool load(uint32_t k, const char* where);
    bool fill_window(const char* where);
    bool advance(const char* where);

    uint32_t r_;
    uint32_t size_;
    int64_t shift_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int line_bytes_ = 0;
    int input_bytes_ = 0;
    uint32_t position_ = 0;
    uint32_t next_input_ = 0;
    bool failed_ = false;
    std::unique_ptr<RstRun[]> block_;
    std::vector<RstRun*> window_;
    std::vector<int> counts_;
    RstRun* work_ = nullptr;
};

class RstExpansionFilter1RLE : public RstFilter1RLE {
public:
    // Input: 1 bit, 1 sample, sample format 0, bilevel run-length lines
    // (else -3); none or r = 0: -2.
    static RstExpansionFilter1RLE* create(RstRoot* input, uint32_t r);

protected:
    int combine(RstRun* out) override;

private:
    RstExpansionFilter1RLE(RstRoot* input, uint32_t r) : RstFilter1RLE(input, r, int64_t(r)) {}
};

class RstShrinkFilter1RLE : public RstFilter1RLE {
public:
    // A gray input (white the higher value) is shrunk as the complement of
    // its complement grown, so that pixels outside the image count as set;
    // any other as the intersection of its window, outside pixels clear.
    static RstRoot* create(RstRoot* input, uint32_t r);

protected:
    int combine(RstRun* out) override;

private:
    RstShrinkFilter1RLE(RstRoot* input, uint32_t r) : RstFilter1RLE(input, r, -int64_t(r)) {}
};

struct RstShrinkFilter1 {
    // Run-length input through RstShrinkFilter1RLE; packed input (form 0)
    // as the AND of copies placed r pixels around, pixels outside the image
    // counting as set.
    static RstRoot* create(RstRoot* input, uint32_t r);
};
