/*
 * Cuts run-length coded lines to a column range by editing the runs themselves, and puts a form
 * check in front of the ordinary row clip. The width creates share one set of checks, which may
 * hand the input back untouched; otherwise they build a node that keeps the inclusive column range
 * x_ to last_. Its initiate() must run before read(), as it makes the line buffer and sets the
 * output size. Each read() then takes one input line, cuts and shifts its runs and closes the line
 * with an end entry.
 */
#include "imaging/geometry/clip_rle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"
#include "imaging/geometry/clip.h"

namespace {

// Null input or width 0 (-2), pass-through (x 0 and the whole width: the
// input), x past the raster (-2). True when the create goes on.
bool width_checks(RstRoot* input, uint32_t x, uint32_t width, const char* where, RstRoot*& result) {
    result = nullptr;
    if (!rst_require_reader(input, where, width != 0)) {
        return false;
    }
    RstHeader h(*input);
    uint32_t columns = uint32_t(h.width > 0 ? h.width : 0);
    // The pass-through is decided before the creates look at the encoding form, so a raster kept
    // whole comes back without that check.
    if (x == 0 && width >= columns) {
        result = input;
        return false;
    }
    if (x >= columns) {
        rst_report(RST_E_INVALID, where);
        return false;
    }
    return true;
}

// A run (first, last) cut to columns x ... last_kept and moved to start at
// 0; false when nothing of it is left.
inline bool clip_run(int32_t first, int32_t last, uint32_t x, uint32_t last_kept, RstRun& out) {
    // The sign test comes first, since a negative last column cast to unsigned would look like a
    // huge one. Callers have already stopped at runs starting past last_kept, so only the left
    // side can drop a run here. With x 10 and last_kept 19, run (5, 12) becomes (0, 2) and (15,
    // 30) becomes (5, 9).
    if (last < 0 || uint32_t(last) < x) {
        return false;
    }
    uint32_t end = std::min(uint32_t(last), last_kept);
    out.first = first > 0 && uint32_t(first) > x ? int32_t(uint32_t(first) - x) : 0;
    out.last = int32_t(end - x);
    return true;
}

} // namespace

RstClipWidthRLECommon::RstClipWidthRLECommon(RstRoot* input, uint32_t x, uint32_t width)
    : RstProcess(input), x_(x) {
    RstHeader h(*input);
    // Added in 64 bits so that a huge width cannot wrap. x 10 and width 20 give 29; on a raster 25
    // columns wide the edge, 24, wins.
    uint64_t last = uint64_t(x) + width - 1;
    uint64_t edge = uint64_t(h.width > 0 ? h.width : 1) - 1;
    last_ = uint32_t(std::min(last, edge));
    input_line_bytes_ = source()->line_bytes();
}

void RstClipWidthRLECommon::header(RstHeader& header) const {
    input()->header(header);
    header.width = int(last_ - x_ + 1);
}

bool RstClipWidthRLECommon::initiate() {
    buffer_.reset(new (std::nothrow)
                      uint8_t[size_t(input_line_bytes_ > 0 ? input_line_bytes_ : 1)]);
    if (!buffer_) {
        rst_report(RST_E_NOMEM, "RstClipWidthRLECommon::initiate()");
        return false;
    }
    // Asked for here and not in the constructor, where the call could not reach the derived
    // class's max_line_bytes().
    out_bytes_ = max_line_bytes();
    return true;
}

// --- bilevel lines ---------------------------------------------------------------------

RstRoot* RstClipWidthRLE::create(RstRoot* input, uint32_t x, uint32_t width) {
    const char* where = "RstClipWidthRLE::create()";
    RstRoot* same = nullptr;
    if (!width_checks(input, x, width, where, same)) {
        return same;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_RLE_BILEVEL || h.bits != 1 || h.samples != 1) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        static_cast<RstRoot*>(new (std::nothrow) RstClipWidthRLE(input, x, width)), guard);
}

int RstClipWidthRLE::max_line_bytes() const {
    // Separate bilevel runs have a gap between them, so w columns hold at most (w + 1) / 2 runs,
    // plus the end pair. Five columns: (4 + 2) / 2 = 3 runs, 24 + 8 = 32 bytes.
    return int((uint64_t(last_ - x_) + 2) / 2 * 8 + 8);
}

int RstClipWidthRLE::read(uint8_t* line) {
    int got = read_input();
    if (got <= 0) {
        return 0;
    }
    const size_t entries = size_t(std::min(got, input_line_bytes_)) / 8;
    // One entry is held back so that the end pair fits even when all other places are taken.
    const size_t room = size_t(out_bytes_) / 8 - 1;
    size_t written = 0;
    for (size_t i = 0; i < entries; ++i) {
        RstRun run;
        std::memcpy(&run, buffer_.get() + i * 8, 8);
        // Relies on runs in ascending order: the first one starting past last_ ends the walk,
        // while one left of x_ is merely skipped.
        if (run.first == RST_RUN_END || (run.first > 0 && uint32_t(run.first) > last_)) {
            break;
        }
        RstRun out;
        if (!clip_run(run.first, run.last, x_, last_, out)) {
            continue;
        }
        if (written == room) {
            rst_report(RST_E_HEADER, "RstClipWidthRLE::read()");
            return 0;
        }
        std::memcpy(line + written * 8, &out, 8);
        ++written;
    }
    // A line with no run left still gets its end pair and returns 8, which keeps a blank line
    // distinct from the 0 at the end of the input.
    RstRun end{RST_RUN_END, RST_RUN_END};
    std::memcpy(line + written * 8, &end, 8);
    return int(written * 8 + 8);
}

// --- N-bit lines -----------------------------------------------------------------------

template <class T>
RstRoot* RstClipWidthRLEN<T>::create(RstRoot* input, uint32_t x, uint32_t width) {
    const char* where = "RstClipWidthRLEN::create()";
    RstRoot* same = nullptr;
    if (!width_checks(input, x, width, where, same)) {
        return same;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_RLE_NBIT || h.samples != 1) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        static_cast<RstRoot*>(new (std::nothrow) RstClipWidthRLEN(input, x, width)), guard);
}

template <class T> int RstClipWidthRLEN<T>::max_line_bytes() const {
    // Neighbouring runs may touch when their values differ, so each column can need its own
    // 12-byte run. Five columns: 4 * 12 + 24 = 72 bytes, five runs and the end entry.
    return int(uint64_t(last_ - x_) * 12 + 24);
}

template <class T> int RstClipWidthRLEN<T>::read(uint8_t* line) {
    int got = read_input();
    if (got <= 0) {
        return 0;
    }
    const size_t entries = size_t(std::min(got, input_line_bytes_)) / 12;
    const size_t room = size_t(out_bytes_) / 12 - 1;
    size_t written = 0;
    for (size_t i = 0; i < entries; ++i) {
        RstRunN run;
        std::memcpy(&run, buffer_.get() + i * 12, 12);
        if (run.first == RST_RUN_END || (run.first > 0 && uint32_t(run.first) > last_)) {
            break;
        }
        RstRun cut;
        if (!clip_run(run.first, run.last, x_, last_, cut)) {
            continue;
        }
        if (written == room) {
            rst_report(RST_E_HEADER, "RstClipWidthRLEN::read()");
            return 0;
        }
        // The value is narrowed to T before it is stored as 32 bits again: 0x1FF leaves as 0xFF
        // when T is uint8_t.
        RstRunN out{uint32_t(T(run.value)), cut.first, cut.last};
        std::memcpy(line + written * 12, &out, 12);
        ++written;
    }
    RstRunN end{0, RST_RUN_END, RST_RUN_END};
    std::memcpy(line + written * 12, &end, 12);
    return int(written * 12 + 12);
}

template class RstClipWidthRLEN<uint8_t>;
template class RstClipWidthRLEN<uint16_t>;
template class RstClipWidthRLEN<uint32_t>;

// --- rows ------------------------------------------------------------------------------

RstRoot* RstClipHeightRLE::create(RstRoot* input, uint32_t y, uint32_t height) {
    const char* where = "RstClipHeightRLE::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_RLE_BILEVEL || h.bits != 1 || h.samples != 1) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = RstClipHeight::create(input, y, height);
    // Disarmed only once a node exists; on the earlier returns the guard stays armed.
    if (node) {
        guard.disarm();
    }
    return node;
}

RstRoot* RstClipHeightRLEN::create(RstRoot* input, uint32_t y, uint32_t height) {
    const char* where = "RstClipHeightRLEN::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    if (RstHeader(*input).encoding_form != RST_ENCODE_RLE_NBIT) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = RstClipHeight::create(input, y, height);
    if (node) {
        guard.disarm();
    }
    return node;
}
