// What the labelling and label nodes share: the walks over run lines that
// come from another node (bounded by the bytes it delivered, clipped to the
// image), the equivalence table of provisional labels, and the step that
// joins one row's runs to the labelled runs of the row above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/rle_line.h"

// Bilevel runs as delivered: at most `bytes` / 8 entries up to the end pair,
// clipped to 0 ... width - 1 (runs left with nothing are dropped), runs that
// touch joined. The runs are compacted in place and their count returned;
// -1 when a run ends before it begins or does not start after the one before
// it. The end pair is not written: a buffer of rst_rle_max_bytes(width) has
// room for it after the count returned.
int rst_take_runs(RstRun* runs, int bytes, int width);

// N-bit runs as delivered: at most `bytes` / 12 entries up to the end entry,
// clipped to 0 ... width - 1 and compacted in place (runs left with nothing
// are dropped); their order is not examined. Returns the count.
int rst_take_runs_n(RstRunN* runs, int bytes, int width);

// The equivalence table of provisional labels: entry i holds the parent of
// label i, a root is its own parent, entry 0 is the background. Every parent
// is at most its label, so a chain only falls towards its root.
class RstLabelTable {
public:
    // Back to the single entry 0; false when memory runs out.
    bool clear();
    // A new root: the next free label; false when the table cannot grow.
    bool add(uint32_t& label);
    uint32_t root(uint32_t label) const {
        while (parent_[label] != label) {
            label = parent_[label];
        }
        return label;
    }
    // Every entry becomes the final number of its component: roots are
    // numbered 1, 2, ... in the order of their provisional labels, which is
    // the order of each component's first pixel in raster order. Returns the
    // number of components.
    uint32_t resolve();
    // After resolve: the final number of a provisional label (0 stays 0).
    uint32_t final_label(uint32_t label) const { return parent_[label]; }
    // Provisional labels made so far, the background included.
    size_t size() const { return parent_.size(); }

private:
    friend class RstRunJoiner;
    std::vector<uint32_t> parent_;
};

// Joins one row's runs to the labelled runs of the row above under
// 8-connectivity: a run touches a run above when their columns overlap or
// meet at a corner. A run touching none starts a new label; a run touching
// several merges their trees under the smallest root, which it takes.
class RstRunJoiner {
public:
    // `above` holds the row above as {provisional label, first, last},
    // ascending and apart; `runs` the current row, ascending and apart. The
    // label of each current run goes to labels[i]. False when the table
    // cannot grow or the scratch list cannot be made.
    bool join(RstLabelTable& table, const RstRunN* above, int above_count, const RstRun* runs,
              int count, uint32_t* labels);

private:
    std::vector<uint32_t> scratch_;
};
