// The changing elements of a bilevel run-length line, walked left to right
// by the two-dimensional coders: every black run (first, last) gives the
// element first (white to black) and last + 1 (black to white); past the last
// run every element is the width.
#pragma once

#include <cstdint>

#include "imaging/core/rle_line.h"

class RstCPList : public RstRLELine {
public:
    // Over a run list ended by (-1, -1) that holds at most max_runs runs
    // before it; the list must be ascending and its runs must not touch.
    RstCPList(RstRun* line, int width, int max_runs);

    // Element j (0-based); the width past the last one.
    int32_t element(int32_t j) const {
        if (j >= count_) {
            return width_;
        }
        return (j & 1) ? runs[j >> 1].last + 1 : runs[j >> 1].first;
    }

    // Moves the cursor to the first element right of a0. Positions only grow
    // within a line, so the cursor never goes back.
    void advance(int32_t a0) {
        while (current_ < count_ && element(current_) <= a0) {
            ++current_;
        }
    }

    // b1 and b2 of the reference line for a0 of the given colour (0 white,
    // 1 black): b1 is the first element right of a0 whose colour is opposite
    // to a0's, b2 the element after it.
    void b1_b2(int32_t a0, int colour, int32_t& b1, int32_t& b2) {
        advance(a0);
        // Even elements turn black: a white a0 needs one of them.
        int32_t j = current_ + (((current_ & 1) == 0) == (colour == 0) ? 0 : 1);
        b1 = element(j);
        b2 = element(j + 1);
    }

    // a1 and a2 of the coding line: the first element right of a0 and the one
    // after it.
    void a1_a2(int32_t a0, int32_t& a1, int32_t& a2) {
        advance(a0);
        a1 = element(current_);
        a2 = element(current_ + 1);
    }

    int32_t count() const { return count_; }
    int width() const { return width_; }

private:
    int32_t current_ = 0; // index of the current changing element
    int32_t count_ = 0;   // elements before the width
    int width_;
};

// Brings a run list that came from outside into the form the coders rely on:
// runs clipped to [0, width), empty ones dropped, overlapping or touching ones
// joined, ascending, ended by (-1, -1). Reads at most max_runs entries (the end
// pair counts); returns the number of runs kept.
int rst_ccitt_normalize_runs(RstRun* runs, int max_runs, int width);
