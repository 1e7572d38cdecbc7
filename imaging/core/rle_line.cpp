/*
 * Copies, joins, widens and narrows bilevel run lines within the arrays they already have, and
 * allocates and grows the arrays of form 16 lines. append() and sifht_x() find the old runs by
 * scanning for the end pair through run_count(), not from used_length; after rewriting runs they
 * put down a new end pair and set used_length from it. Bilevel positions, lengths and capacities
 * are bytes, 8 to a run, while a form 16 capacity counts runs.
 */
#include "imaging/core/rle_line.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/status.h"

namespace {

void fill_end(RstRun* runs, int64_t entries) {
    for (int64_t i = 0; i < entries; ++i) {
        runs[i] = {RST_RUN_END, RST_RUN_END};
    }
}

} // namespace

bool RstRLELine::copy_runs(const RstRLELine& other, const char* where) {
    int n = std::max(other.used_length, 0);
    // A capacity of -1 skips its check. The other's own capacity is tested too, so a used_length
    // larger than its array cannot make the copy read past it.
    if ((capacity >= 0 && n > capacity) || (other.capacity >= 0 && n > other.capacity) ||
        (n > 0 && (!runs || !other.runs))) {
        rst_report(RST_E_INVALID, where);
        return false;
    }
    if (n > 0 && runs != other.runs) {
        std::memmove(runs, other.runs, size_t(n));
    }
    position = other.position;
    used_length = n;
    return true;
}

void RstRLELine::copy(const RstRLELine& other) {
    copy_runs(other, "RstRLELine::copy()");
}

RstRLELineEx::RstRLELineEx(RstRun* buffer, int width, int used_length, int capacity)
    : RstRLELine(buffer, used_length, capacity), width(width), owned(nullptr) {
    if (buffer) {
        return;
    }
    // Capacity stays 0 until the allocation succeeds, so after a failure copy_runs() refuses a
    // line with bytes in use and run_count() gives 0.
    this->capacity = 0;
    int64_t size = rst_rle_max_bytes(width);
    if (size > INT32_MAX) {
        rst_report(RST_E_NOMEM, "RstRLELineEx::RstRLELineEx()");
        return;
    }
    owned = new (std::nothrow) RstRun[size_t(size / 8)];
    if (!owned) {
        rst_report(RST_E_NOMEM, "RstRLELineEx::RstRLELineEx()");
        return;
    }
    fill_end(owned, size / 8);
    runs = owned;
    this->capacity = int(size);
}

RstRLELineEx::~RstRLELineEx() {
    delete[] owned;
}

void RstRLELineEx::copy(const RstRLELineEx& other) {
    // The width changes only along with the runs; a refused copy leaves both as they were.
    if (copy_runs(other, "RstRLELineEx::copy()")) {
        width = other.width;
    }
}

int RstRLELineEx::run_count() const {
    if (!runs) {
        return 0;
    }
    // Width 5 gives 32 bytes, so 4 entries: at most 3 runs and the end pair.
    int64_t limit = rst_rle_max_bytes(width) / 8;
    if (capacity >= 0) {
        limit = std::min<int64_t>(limit, capacity / 8);
    }
    for (int64_t i = 0; i < limit; ++i) {
        if (rst_run_is_end(runs[i])) {
            return int(i);
        }
    }
    // No end pair where one must be: keep room to write it.
    return limit > 0 ? int(limit - 1) : 0;
}

void RstRLELineEx::append(RstRLELineEx& other) {
    int other_runs = other.run_count();
    other.position = 0;
    other.used_length = 0;
    const RstRun* src = other.runs;

    // The other's runs clipped to its width; those that vanish are dropped.
    auto clipped = [&](int i, RstRun& out) {
        // With an other width of 10, (-2, 12) becomes (0, 9), while (11, 12) becomes (11, 9) and
        // is dropped.
        out.first = std::max(src[i].first, 0);
        out.last = std::min(src[i].last, other.width - 1);
        return out.first <= out.last;
    };
    int first_kept = 0;
    RstRun head{};
    while (first_kept < other_runs && !clipped(first_kept, head)) {
        ++first_kept;
    }
    // With no run left to join, only the width grows; the array is not touched.
    if (first_kept == other_runs) {
        width += other.width;
        return;
    }

    int k = run_count();
    // This is an upper bound: later runs may still vanish and the first may merge, but the check
    // has to come before the first write.
    int64_t needed = (int64_t(k) + (other_runs - first_kept)) * 8 + 8;
    if (!runs || (capacity >= 0 && needed > capacity)) {
        rst_report(RST_E_INVALID, "RstRLELineEx::append()");
        return;
    }
    position = k * 8;
    int out = k;
    // With width 8, a last run (5, 7) and a head (0, 2) become (5, 10); a head (1, 2) would be
    // added as (9, 10).
    if (k > 0 && runs[k - 1].last == width - 1 && head.first == 0) {
        runs[k - 1].last = width + head.last;
    } else {
        runs[out++] = {head.first + width, head.last + width};
    }
    for (int i = first_kept + 1; i < other_runs; ++i) {
        RstRun r;
        if (clipped(i, r)) {
            runs[out++] = {r.first + width, r.last + width};
        }
    }
    runs[out] = {RST_RUN_END, RST_RUN_END};
    used_length = out * 8 + 8;
    // The width grows last because the column shifts above need the old one.
    width += other.width;
}

void RstRLELineEx::sifht_x(int n) {
    // Passing this test also implies a width of at least 1, which the clamps to 0..width - 1 below
    // depend on.
    if (n <= -width || n >= width) {
        rst_report(RST_E_INVALID, "RstRLELineEx::sifht_x()");
        return;
    }
    if (!runs || capacity == 0) {
        return;
    }
    int k = run_count();
    int out = 0;
    bool have = false;
    RstRun pending{};
    for (int i = 0; i < k; ++i) {
        // Worked out in 64 bits so that columns near the int32 limits cannot wrap. With n = -1 a
        // run (0, 4) becomes (1, 3): a side at the line's edge moves in as well.
        int64_t f = int64_t(runs[i].first) - n;
        int64_t l = int64_t(runs[i].last) + n;
        RstRun next{int32_t(std::clamp<int64_t>(f, 0, width - 1)),
                    int32_t(std::clamp<int64_t>(l, 0, width - 1))};
        // A run narrowed away entirely can clamp back to a column; it is gone.
        bool vanished = f > l || next.first > next.last;
        if (vanished) {
            continue;
        }
        if (!have) {
            pending = next;
            have = true;
        } else if (int64_t(next.first) <= int64_t(pending.last) + 1) {
            pending.last = std::max(pending.last, next.last);
        } else {
            // Writing in place is possible because the pending run lags behind the reading index,
            // so no unread run is overwritten.
            runs[out++] = pending;
            pending = next;
        }
    }
    if (have) {
        runs[out++] = pending;
    }
    runs[out] = {RST_RUN_END, RST_RUN_END};
    used_length = out * 8 + 8;
    position = k * 8;
}

template <class T> RstRLELineN<T>::~RstRLELineN() {
    if (owns) {
        delete[] runs;
    }
}

template <class T> void RstRLELineN<T>::new_buf() {
    // A negative capacity counts as 0 and still gets one entry for the end.
    int64_t entries = int64_t(std::max(capacity, 0)) + 1;
    RstRunN* array = entries > INT32_MAX / 12 ? nullptr : new (std::nothrow) RstRunN[entries];
    if (!array) {
        rst_report(RST_E_NOMEM, "RstRLELineN::new_buf()");
        return;
    }
    for (int64_t i = 0; i < entries; ++i) {
        array[i] = {0, RST_RUN_END, RST_RUN_END};
    }
    // The old array is released only once the new one exists, so a failed allocation leaves the
    // holder unchanged. An array it does not own is just let go.
    if (owns) {
        delete[] runs;
    }
    runs = array;
    owns = true;
}

template <class T> bool RstRLELineN<T>::expand_buf() {
    if (!owns) {
        return false;
    }
    // 128 more runs plus the end entry: capacity 128 gives 257 entries and a new capacity of 256.
    int64_t entries = int64_t(std::max(capacity, 0)) + 129;
    RstRunN* array = entries > INT32_MAX / 12 ? nullptr : new (std::nothrow) RstRunN[entries];
    if (!array) {
        rst_report(RST_E_NOMEM, "RstRLELineN::expand_buf()");
        return false;
    }
    for (int64_t i = 0; i < entries; ++i) {
        array[i] = {0, RST_RUN_END, RST_RUN_END};
    }
    // Only the runs in use are copied; the entry after them is already an end entry from the fill
    // above.
    int keep = std::clamp(count, 0, std::max(capacity, 0));
    if (runs && keep > 0) {
        std::memcpy(array, runs, size_t(keep) * sizeof(RstRunN));
    }
    delete[] runs;
    runs = array;
    capacity = int(entries - 1);
    return true;
}

// The header declares these instances extern, so their member code comes from here; another value
// type needs a line in both places.
template class RstRLELineN<uint8_t>;
template class RstRLELineN<uint16_t>;
template class RstRLELineN<uint32_t>;
