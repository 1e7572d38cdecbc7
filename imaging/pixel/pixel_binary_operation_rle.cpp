/*
 * Combines two run-length rasters of equal size by walking their runs instead of their pixels.
 * Each create checks both headers, and initiate must then size and allocate the line buffers
 * before the first read. A read fetches one line from each input and records how many bytes came;
 * those counts bound the cursors that merge the runs into the caller's line, which is closed by an
 * end entry. The merges rely on the runs of a line being sorted by position and not overlapping
 * one another.
 */
#include "imaging/pixel/pixel_binary_operation_rle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"

namespace {

// A cursor over the runs of a line, bounded by the bytes it holds.
template <class Run> struct RunCursor {
    // Borrowed from the node's line buffer, so a cursor is good only until the next line is read.
    const uint8_t* bytes;
    size_t count; // entries the line's bytes can hold
    size_t i = 0;
    Run run{};

    // Clamps the byte count to the buffer and rounds down to whole runs: 20 bytes of 8-byte runs
    // give 2 entries, and a negative count gives none.
    RunCursor(const uint8_t* b, int got, int capacity)
        : bytes(b), count(size_t(std::max(0, std::min(got, capacity))) / sizeof(Run)) {
        load();
    }
    // A line ends at its end entry or, if it has none, at the last entry its bytes can hold.
    bool valid() const { return i < count && run.first != RST_RUN_END; }
    void next() {
        ++i;
        load();
    }
    // Copies the entry out because a byte buffer promises no alignment for Run. Past the last
    // entry the old run stays in place, which is why valid() tests the index first.
    void load() {
        if (i < count) {
            std::memcpy(&run, bytes + i * sizeof(Run), sizeof(Run));
        }
    }
};

// Writes runs into a line of `room` runs before the end entry.
template <class Run> struct RunWriter {
    uint8_t* out;
    size_t room;
    size_t written = 0;
    bool overflow = false;

    // A full line refuses the run and remembers it in `overflow`; what was already written stays
    // intact.
    bool put(const Run& run) {
        if (written == room) {
            overflow = true;
            return false;
        }
        std::memcpy(out + written * sizeof(Run), &run, sizeof(Run));
        ++written;
        return true;
    }
    // Needs space for one entry beyond `room`, so callers hold one back. Three 8-byte runs and the
    // end entry return 32.
    int finish(const Run& end) {
        std::memcpy(out + written * sizeof(Run), &end, sizeof(Run));
        return int((written + 1) * sizeof(Run));
    }
};

// Depth, encoding and colour type are left to the callers, since labels and their mask differ in
// them.
bool same_size_one_sample(const RstHeader& b, const RstHeader& o) {
    return b.width == o.width && b.height == o.height && b.samples == 1 && o.samples == 1 &&
           b.sample_format == RST_SAMPLE_UINT && o.sample_format == RST_SAMPLE_UINT;
}

bool bilevel_rle(const RstHeader& h) {
    return h.bits == 1 && h.encoding_form == RST_ENCODE_RLE_BILEVEL;
}

} // namespace

// --- the common base -------------------------------------------------------------------

RstPixelBinaryOperationSameSizeRLECommon::RstPixelBinaryOperationSameSizeRLECommon(
    const std::vector<RstRoot*>& inputs)
    : RstCompose(inputs) {}

bool RstPixelBinaryOperationSameSizeRLECommon::initiate() {
    RstHeader b(*base()), o(*overlay());
    width_ = b.width;
    // Run-length sources may deliver longer lines than their line size says
    // (an inverted line has one run more): bilevel buffers hold the most
    // runs a line of the width can have.
    auto room = [](RstRead* in, const RstHeader& h) {
        int64_t bytes = in->line_bytes();
        if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
            bytes = std::max<int64_t>(bytes, rst_rle_max_bytes(h.width));
        }
        // Keeps the size within int32_t before narrowing; a negative line size counts as 0.
        return int32_t(std::min<int64_t>(std::max<int64_t>(bytes, 0), INT32_MAX - 1));
    };
    base_input_bytes_ = room(base(), b);
    overlay_line_bytes_ = room(overlay(), o);
    // Bilevel output gets the widened room too, as a result may have more runs than the base line.
    // Labels keep the base's own line size.
    base_line_bytes_ =
        b.encoding_form == RST_ENCODE_RLE_BILEVEL ? base_input_bytes_ : base()->line_bytes();
    base_line_.reset(new (std::nothrow) uint8_t[size_t(base_input_bytes_) + 1]);
    overlay_line_.reset(new (std::nothrow) uint8_t[size_t(overlay_line_bytes_) + 1]);
    if (!base_line_ || !overlay_line_) {
        rst_report(RST_E_NOMEM, "RstPixelBinaryOperation::initiate()");
        return false;
    }
    return true;
}

// The base is read first, and the overlay is left alone once the base has ended. Both byte counts
// are kept for the cursors.
bool RstPixelBinaryOperationSameSizeRLECommon::read_both() {
    base_got_ = base()->read(base_line_.get());
    if (base_got_ <= 0) {
        return false;
    }
    overlay_got_ = overlay()->read(overlay_line_.get());
    return overlay_got_ > 0;
}

// The overlay skips only as many lines as the base managed, so a base that stops early does not
// leave the overlay ahead.
uint32_t RstPixelBinaryOperationSameSizeRLECommon::skip(uint32_t n) {
    uint32_t k = base()->skip(n);
    return overlay()->skip(k);
}

void RstPixelBinaryOperationSameSizeRLECommon::reset() {
    base()->reset();
    overlay()->reset();
}

int RstPixelBinaryOperationSameSizeRLE1::read(uint8_t* line) {
    return read_both() ? combine_line(line) : 0;
}

// --- bilevel AND and OR ---------------------------------------------------------------------

RstRoot* RstPixelAndSameSizeRLE1::create(const std::vector<RstRoot*>& inputs) {
    const char* where = "RstPixelAndSameSizeRLE1::create()";
    RstInputGuard guard(inputs);
    if (!rst_require_readers(inputs, where, inputs.size() == 2)) {
        return nullptr;
    }
    RstHeader b(*inputs[0]), o(*inputs[1]);
    if (!same_size_one_sample(b, o) || !bilevel_rle(b) || !bilevel_rle(o) ||
        b.color_type != o.color_type) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstPixelAndSameSizeRLE1(inputs)),
                          guard);
}

RstRoot* RstPixelOrSameSizeRLE1::create(const std::vector<RstRoot*>& inputs) {
    const char* where = "RstPixelOrSameSizeRLE1::create()";
    RstInputGuard guard(inputs);
    if (!rst_require_readers(inputs, where, inputs.size() == 2)) {
        return nullptr;
    }
    RstHeader b(*inputs[0]), o(*inputs[1]);
    if (!same_size_one_sample(b, o) || !bilevel_rle(b) || !bilevel_rle(o) ||
        b.color_type != o.color_type) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstPixelOrSameSizeRLE1(inputs)),
                          guard);
}

// Intersects the two front runs, then drops the one that ends first, since it can meet nothing
// further along. Base runs 0-9 and 20-29 with overlay run 5-24 give 5-9 and 20-24.
int RstPixelAndSameSizeRLE1::combine_line(uint8_t* out) {
    RunCursor<RstRun> b(base_line_.get(), base_got_, base_input_bytes_);
    RunCursor<RstRun> o(overlay_line_.get(), overlay_got_, overlay_line_bytes_);
    // One entry is held back for the end entry: 40 bytes take 4 runs.
    RunWriter<RstRun> w{out, size_t(base_line_bytes_) / 8 - 1};
    while (b.valid() && o.valid()) {
        int32_t start = std::max(b.run.first, o.run.first);
        int32_t end;
        if (b.run.last == o.run.last) {
            end = b.run.last;
            b.next();
            o.next();
        } else if (b.run.last < o.run.last) {
            end = b.run.last;
            b.next();
        } else {
            end = o.run.last;
            o.next();
        }
        // Runs that do not meet give start > end and write nothing: 0-3 against 8-9 yields start
        // 8, end 3.
        if (start <= end && !w.put({start, end})) {
            break;
        }
    }
    if (w.overflow) {
        rst_report(RST_E_HEADER, "RstPixelAndSameSizeRLE1::read()");
        return 0;
    }
    return w.finish({RST_RUN_END, RST_RUN_END});
}

// Takes the earlier front run and stretches it over whatever follows in either input until a gap
// appears.
int RstPixelOrSameSizeRLE1::combine_line(uint8_t* out) {
    RunCursor<RstRun> b(base_line_.get(), base_got_, base_input_bytes_);
    RunCursor<RstRun> o(overlay_line_.get(), overlay_got_, overlay_line_bytes_);
    RunWriter<RstRun> w{out, size_t(base_line_bytes_) / 8 - 1};
    while (b.valid() && o.valid() && !w.overflow) {
        RunCursor<RstRun>& first = o.run.first < b.run.first ? o : b;
        int32_t start = first.run.first, end = first.run.last;
        first.next();
        for (;;) {
            // The +1 joins neighbours as well as overlaps: 0-4 and 5-9 become 0-9. The sum is
            // 64-bit because `end` may be INT32_MAX.
            if (b.valid() && int64_t(b.run.first) <= int64_t(end) + 1) {
                end = std::max(end, b.run.last);
                b.next();
            } else if (o.valid() && int64_t(o.run.first) <= int64_t(end) + 1) {
                end = std::max(end, o.run.last);
                o.next();
            } else {
                break;
            }
        }
        w.put({start, end});
    }
    // At most one input still has runs when nothing overflowed, and they start beyond the last run
    // written, so they are copied unchanged.
    for (RunCursor<RstRun>* rest : {&b, &o}) {
        for (; rest->valid() && !w.overflow; rest->next()) {
            w.put(rest->run);
        }
    }
    if (w.overflow) {
        rst_report(RST_E_HEADER, "RstPixelOrSameSizeRLE1::read()");
        return 0;
    }
    return w.finish({RST_RUN_END, RST_RUN_END});
}

// --- labels inside a mask --------------------------------------------------------------------

RstRoot* RstPixelAndSameSizeRLEN32_RLE1::create(const std::vector<RstRoot*>& inputs) {
    const char* where = "RstPixelAndSameSizeRLEN32_RLE1::create()";
    RstInputGuard guard(inputs);
    if (!rst_require_readers(inputs, where, inputs.size() == 2)) {
        return nullptr;
    }
    RstHeader b(*inputs[0]), o(*inputs[1]);
    // Unlike the bilevel creates, this one does not compare colour types.
    if (!same_size_one_sample(b, o) || b.bits != 32 || b.encoding_form != RST_ENCODE_RLE_NBIT ||
        !bilevel_rle(o)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        static_cast<RstRoot*>(new (std::nothrow) RstPixelAndSameSizeRLEN32_RLE1(inputs)), guard);
}

// Same walk as the bilevel AND, with each piece keeping its label. Label 7 on 0-5 and label 9 on
// 6-20 under mask run 2-12 give 7 on 2-5 and 9 on 6-12.
int RstPixelAndSameSizeRLEN32_RLE1::read(uint8_t* line) {
    if (!read_both()) {
        return 0;
    }
    RunCursor<RstRunN> l(base_line_.get(), base_got_, base_input_bytes_);
    RunCursor<RstRun> m(overlay_line_.get(), overlay_got_, overlay_line_bytes_);
    // The lower bound of 12 bytes, one entry, keeps the subtraction from wrapping below zero.
    size_t room = size_t(std::max(base_line_bytes_, 12)) / 12 - 1;
    RunWriter<RstRunN> w{line, room};
    while (l.valid() && m.valid()) {
        int32_t start = std::max(l.run.first, m.run.first);
        // Taken before l.next() overwrites the current run.
        uint32_t value = l.run.value;
        int32_t end;
        if (l.run.last == m.run.last) {
            end = l.run.last;
            l.next();
            m.next();
        } else if (l.run.last < m.run.last) {
            end = l.run.last;
            l.next();
        } else {
            end = m.run.last;
            m.next();
        }
        // Runs past the caller's room are dropped.
        if (start <= end && !w.put({value, start, end})) {
            // Clearing the flag lets the walk go on, but later runs are refused too, so the line
            // is cut short and still gets its end entry.
            w.overflow = false;
        }
    }
    return w.finish({0, RST_RUN_END, RST_RUN_END});
}
