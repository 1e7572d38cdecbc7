// Run-length line forms of bilevel and N-bit rasters.
//
// Encoding form 15 (bilevel run-length line): runs of 1 pixels as pairs of
// signed 32-bit columns (first, last), both inclusive, ascending, disjoint
// and maximal, ended by the pair (-1, -1). A line's byte count is
// 8 x runs + 8.
//
// Encoding form 16 (N-bit run-length line): runs of 12 bytes (value, first,
// last), ascending, ended by an entry whose first column is -1. A line's byte
// count is 12 x runs + 12.
#pragma once

#include <cstdint>

struct RstRun {
    int32_t first;
    int32_t last;
};

struct RstRunN {
    uint32_t value; // an 8-, 16- or 32-bit value, widened
    int32_t first;
    int32_t last;
};

constexpr int32_t RST_RUN_END = -1;

inline bool rst_run_is_end(const RstRun& run) {
    return run.first == RST_RUN_END;
}

// The largest form 15 line of a width: every other pixel set, plus the end
// pair. In 64 bits so that huge widths cannot wrap; negative widths give 8.
inline int64_t rst_rle_max_bytes(int64_t width) {
    return (width > 0 ? (width + 1) / 2 : 0) * 8 + 8;
}

// A form 15 line over an array it does not own.
class RstRLELine {
public:
    // `capacity` is the size of the array in bytes; -1 leaves it to whoever
    // made the array to size it for every line it will hold.
    RstRLELine(RstRun* runs, int used_length, int capacity = -1)
        : runs(runs), position(0), used_length(used_length), capacity(capacity) {}
    RstRLELine(const RstRLELine&) = delete;
    RstRLELine& operator=(const RstRLELine&) = delete;
    virtual ~RstRLELine() = default;

    // Takes over the other's position and used length and copies its used
    // bytes. A line that would not fit this array is refused with -2.
    virtual void copy(const RstRLELine& other);

    RstRun* runs;
    int position;    // byte offset of the reading cursor
    int used_length; // bytes in use, the end pair included
    int capacity;    // bytes the array holds, or -1 (not known)

protected:
    bool copy_runs(const RstRLELine& other, const char* where);
};

// A form 15 line that knows its width and may own its array.
class RstRLELineEx : public RstRLELine {
public:
    // With a buffer the line works in it and owns nothing; with null it
    // allocates rst_rle_max_bytes(width) bytes holding the end pair.
    RstRLELineEx(RstRun* buffer, int width, int used_length, int capacity = -1);
    ~RstRLELineEx() override;

    using RstRLELine::copy;
    // Also takes over the width.
    virtual void copy(const RstRLELineEx& other);

    // Joins the other line to the right of this one; a run ending at this
    // line's last column and a run of the other starting at its column 0
    // become one. The other's runs are clipped to its width. The other is
    // left with position and used length 0. Joined runs that would not fit
    // this array are refused with -2 and nothing changes.
    void append(RstRLELineEx& other);

    // Widens (n > 0) or narrows (n < 0) every run by |n| columns on both
    // sides, clipped to the line; vanished runs are dropped and runs that
    // touch are merged. |n| >= width is refused with -2.
    void sifht_x(int n);

    // Number of runs before the end pair, looking no further than a line of
    // this width (or the array's capacity) can hold.
    int run_count() const;

    int width;
    RstRun* owned; // the array when this line allocated it
};

// Holder of a form 16 line; T is the value type (8, 16 or 32 bits).
template <class T> class RstRLELineN {
public:
    using value_type = T;

    explicit RstRLELineN(int capacity = 128) : capacity(capacity) {}
    RstRLELineN(const RstRLELineN&) = delete;
    RstRLELineN& operator=(const RstRLELineN&) = delete;
    ~RstRLELineN();

    // Allocates capacity + 1 entries (the extra one holds the end entry),
    // every first and last column -1.
    void new_buf();
    // Grows an owned array by 128 runs, keeping the count entries in use.
    bool expand_buf();

    int capacity; // runs
    int count = 0;
    int position = 0;
    bool owns = true;
    RstRunN* runs = nullptr;
};

using RstRLELineN8 = RstRLELineN<uint8_t>;
using RstRLELineN16 = RstRLELineN<uint16_t>;
using RstRLELineN32 = RstRLELineN<uint32_t>;

extern template class RstRLELineN<uint8_t>;
extern template class RstRLELineN<uint16_t>;
extern template class RstRLELineN<uint32_t>;
