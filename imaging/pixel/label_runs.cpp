/*
 * Prepares run-length rows for labelling and keeps the table that records which provisional labels
 * belong together. Rows are clipped to the image in place, then the joiner labels each run from
 * the runs it touches in the row above, linking labels that meet. The table must be cleared before
 * the first label is added. Resolving replaces the links by final numbers, so joining cannot go on
 * afterwards without another clear.
 */
#include "imaging/pixel/label_runs.h"

#include <algorithm>
#include <new>

// Returns the number of runs kept, or -1 for a reversed, overlapping or out-of-order run. With
// width 10, the runs -3..2, 3..5 and 8..20 become 0..5 and 8..9. Writing in place works because
// `out` never passes `i`.
int rst_take_runs(RstRun* runs, int bytes, int width) {
    const int entries = bytes > 0 ? bytes / 8 : 0;
    int out = 0;
    // The last column taken so far, before clipping: order is judged on the
    // runs as delivered, so a run that clipping would hide is still checked.
    int64_t last_seen = INT64_MIN;
    for (int i = 0; i < entries; ++i) {
        const RstRun r = runs[i];
        if (rst_run_is_end(r)) {
            break;
        }
        if (r.last < r.first || (last_seen != INT64_MIN && r.first <= last_seen)) {
            return -1;
        }
        last_seen = r.last;
        const int32_t first = std::max(r.first, 0);
        const int64_t last = std::min<int64_t>(r.last, int64_t(width) - 1);
        if (first > last) {
            continue;
        }
        if (out > 0 && int64_t(runs[out - 1].last) + 1 >= first) {
            runs[out - 1].last = int32_t(last);
        } else {
            runs[out++] = {first, int32_t(last)};
        }
    }
    return out;
}

// Abutting runs stay separate here, since they may carry different labels, and order is not
// checked.
int rst_take_runs_n(RstRunN* runs, int bytes, int width) {
    const int entries = bytes > 0 ? bytes / 12 : 0;
    int out = 0;
    for (int i = 0; i < entries; ++i) {
        const RstRunN r = runs[i];
        if (r.first == RST_RUN_END) {
            break;
        }
        const int32_t first = std::max(r.first, 0);
        const int64_t last = std::min<int64_t>(r.last, int64_t(width) - 1);
        if (first > last) {
            continue;
        }
        runs[out++] = {r.value, first, int32_t(last)};
    }
    return out;
}

bool RstLabelTable::clear() {
    try {
        parent_.clear();
        // Entry 0 stands for the background, so the first label added is 1 and 0 can mean "no
        // label" in join.
        parent_.push_back(0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool RstLabelTable::add(uint32_t& label) {
    if (parent_.size() >= UINT32_MAX) {
        return false;
    }
    label = uint32_t(parent_.size());
    try {
        parent_.push_back(label);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

uint32_t RstLabelTable::resolve() {
    const size_t n = parent_.size();
    // Links point to smaller labels, so each walk ends at a root. Parents 0 1 1 3 3 become 0 1 1 2
    // 2, and the count is 2.
    for (size_t i = n; i-- > 1;) {
        uint32_t r = uint32_t(i);
        while (parent_[r] < r) {
            r = parent_[r];
        }
        parent_[i] = r;
    }
    uint32_t count = 0;
    for (size_t i = 1; i < n; ++i) {
        // A root still holds itself; a label below its root's index already
        // holds its final number.
        parent_[i] = parent_[i] == i ? ++count : parent_[parent_[i]];
    }
    return count;
}

bool RstRunJoiner::join(RstLabelTable& table, const RstRunN* above, int above_count,
                        const RstRun* runs, int count, uint32_t* labels) {
    std::vector<uint32_t>& parent = table.parent_;
    int j = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t first = runs[i].first;
        const int64_t last = runs[i].last;
        // The one-column margin makes diagonal contact count: a run above ending at 4 touches one
        // starting at 5, but one ending at 3 does not.
        while (j < above_count && int64_t(above[j].last) + 1 < first) {
            ++j;
        }
        scratch_.clear();
        uint32_t v = 0;
        while (j < above_count && int64_t(above[j].first) <= last + 1) {
            uint32_t l = above[j].value;
            try {
                while (parent[l] != l) {
                    scratch_.push_back(l);
                    l = parent[l];
                }
                scratch_.push_back(l);
            } catch (const std::bad_alloc&) {
                return false;
            }
            if (v == 0 || l < v) {
                v = l;
            }
            if (int64_t(above[j].last) > last) {
                // It may touch the next run of this row as well.
                break;
            }
            // Moving on is right only if runs in a row have a gap between them, as rst_take_runs
            // leaves; an abutting next run could still touch this one diagonally.
            ++j;
        }
        if (v == 0) {
            if (!table.add(v)) {
                return false;
            }
        } else {
            for (uint32_t l : scratch_) {
                // Linking every label visited to the smallest root merges the components and
                // shortens later walks. If roots 2 and 5 meet, 5 then points to 2.
                parent[l] = v;
            }
        }
        labels[i] = v;
    }
    return true;
}
