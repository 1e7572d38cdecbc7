/*
 * Turns bilevel run-length pages by 90, 180 or 270 degrees and mirrors them left to right, working
 * on runs. A turn needs the whole input before its first output line is known, so initiate() reads
 * every row, collects one run list per output line in edges_ and then lets the input chain go;
 * read() and skip() afterwards only move line_ through those lists. The mirror holds no page: each
 * read() pulls one input line into scratch_, which initiate() must have allocated, and reverses
 * its runs.
 */
#include "imaging/geometry/rotate90_rle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/rle_runs.h"
#include "imaging/geometry/rotate90.h"

namespace {

bool is_bilevel_rle(const RstHeader& h) {
    return h.bits == 1 && h.samples == 1 && h.encoding_form == RST_ENCODE_RLE_BILEVEL;
}

} // namespace

// --- run lists ------------------------------------------------------------------

bool EdgeVector::push(int32_t first, int32_t last_column) {
    try {
        words.push_back(first);
        words.push_back(last_column);
    } catch (const std::bad_alloc&) {
        // If the second push_back throws after the first succeeded, the lone first column is
        // removed, so words still holds whole pairs.
        if (words.size() % 2 != 0) {
            words.pop_back();
        }
        rst_report(RST_E_NOMEM, "EdgeVector::push()");
        return false;
    }
    return true;
}

bool RstEdgeList::allocate(int32_t lines_count) {
    // The extra element keeps the array non-empty for a page of no lines, so a null pointer can
    // only mean that memory ran out.
    lines.reset(new (std::nothrow) EdgeVector[size_t(std::max(lines_count, 0)) + 1]);
    if (!lines) {
        count = 0;
        rst_report(RST_E_NOMEM, "RstEdgeList::RstEdgeList()");
        return false;
    }
    count = lines_count;
    return true;
}

// --- rotation ---------------------------------------------------------------------

RstRotate90RLE::RstRotate90RLE(RstRoot* input, int32_t degrees)
    : RstProcess(input), in_header_(*input), degrees_(degrees) {}

RstRoot* RstRotate90RLE::create(RstRoot* input, int32_t degrees) {
    const char* where = "RstRotate90RLE::create()";
    const int32_t angle = RstRotate90::normalise(degrees);
    // Tested before the null check: a null input with angle 0 comes back as null without a report
    // from here.
    if (angle == 0) {
        return input;
    }
    if (!input || angle % 90 != 0) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (!is_bilevel_rle(RstHeader(*input))) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstInputGuard guard(input);
    return rst_create_end(new (std::nothrow) RstRotate90RLE(input, angle), guard);
}

void RstRotate90RLE::header(RstHeader& header) const {
    header = in_header_;
    header.width = out_width_;
    header.height = out_height_;
}

int RstRotate90RLE::line_bytes() const {
    return int(std::min<int64_t>(rst_rle_line_bytes(out_width_), INT32_MAX));
}

// Sets the output size that header(), line_bytes() and read() depend on; until then it is 0 by 0.
// Quarter turns swap the sides, a half turn keeps them.
bool RstRotate90RLE::initiate() {
    const int32_t w = std::max(in_header_.width, 0);
    const int32_t h = std::max(in_header_.height, 0);
    out_width_ = degrees_ == 180 ? w : h;
    out_height_ = degrees_ == 180 ? h : w;
    // Tests the unclamped size, since line_bytes() cuts its result to INT32_MAX and would hide the
    // excess. Moving line_ to the end makes read() return 0.
    if (rst_rle_line_bytes(out_width_) > INT32_MAX) {
        rst_report(RST_E_NOMEM, "RstRotate90RLE::initiate()");
        line_ = out_height_;
        return false;
    }
    bool turned = edges_.allocate(out_height_);
    if (turned) {
        turned = degrees_ == 90    ? rotate_columns(true, "RstRotate90RLE::rotate90()")
                 : degrees_ == 270 ? rotate_columns(false, "RstRotate90RLE::rotate270()")
                                   : rotate180();
    }
    if (!turned) {
        line_ = out_height_;
        return false;
    }
    // The runs of the whole output are held: the chain above can go now.
    end_inputs();
    return true;
}

// A result of 0 is a blank row and valid; only a negative one makes the callers give up the turn.
int32_t RstRotate90RLE::read_row(uint8_t* line, std::vector<int32_t>& runs) {
    const int bytes = input_reader()->read(line);
    if (bytes <= 0) {
        return -1;
    }
    rst_rle_clipped_runs(line, bytes, in_header_.width, runs);
    return int32_t(runs.size() / 2);
}

// Builds the runs of each input column while rows arrive in order. With black pixels in rows 2, 3,
// 4 and 6 of a column, row 2 opens a run, rows 3 and 4 extend it, and row 6 finds last at 4, so
// {2, 4} is pushed and a new run starts at 6.
bool RstRotate90RLE::rotate_columns(bool clockwise, const char* where) {
    const int in_bytes = input_reader()->line_bytes();
    // At least 8 bytes, the size of the closing {-1, -1} pair.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(std::max(in_bytes, 8))]);
    if (!line) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    const int32_t width = in_header_.width;
    const int32_t height = in_header_.height;
    std::vector<int32_t> runs;
    for (int32_t r = 0; r < height; ++r) {
        if (read_row(line.get(), runs) < 0) {
            return false;
        }
        for (size_t i = 0; i < runs.size(); i += 2) {
            for (int32_t x = runs[i]; x <= runs[i + 1]; ++x) {
                EdgeVector& e = edges_.lines[clockwise ? x : width - 1 - x];
                if (e.open && r == e.last + 1) {
                    e.last = r;
                    continue;
                }
                if (e.open && !e.push(e.start, e.last)) {
                    return false;
                }
                e.open = true;
                e.start = e.last = r;
            }
        }
    }
    // Runs that reach down to a column's last black row are still open here, as no later row
    // closed them. In the example above this pushes {6, 6}; for height 8 the clockwise mirroring
    // then gives {1, 1} and {3, 5}.
    for (int32_t x = 0; x < out_height_; ++x) {
        EdgeVector& e = edges_.lines[x];
        if (e.open) {
            e.open = false;
            if (!e.push(e.start, e.last)) {
                return false;
            }
        }
        if (clockwise) {
            // Rows ascend along the column; the output line runs the other way.
            rst_rle_mirror_runs(e.words, height);
        }
    }
    return true;
}

bool RstRotate90RLE::rotate180() {
    const int in_bytes = input_reader()->line_bytes();
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(std::max(in_bytes, 8))]);
    if (!line) {
        rst_report(RST_E_NOMEM, "RstRotate90RLE::rotate180()");
        return false;
    }
    const int32_t height = in_header_.height;
    std::vector<int32_t> runs;
    for (int32_t r = 0; r < height; ++r) {
        if (read_row(line.get(), runs) < 0) {
            return false;
        }
        EdgeVector& e = edges_.lines[height - 1 - r];
        for (size_t i = 0; i < runs.size(); i += 2) {
            if (!e.push(runs[i], runs[i + 1])) {
                return false;
            }
        }
        rst_rle_mirror_runs(e.words, in_header_.width);
    }
    return true;
}

int RstRotate90RLE::read(uint8_t* line) {
    if (line_ >= out_height_) {
        return 0;
    }
    const EdgeVector& e = edges_.lines[line_++];
    return rst_rle_write_runs(line, e.words.data(), e.words.size(), line_bytes());
}

uint32_t RstRotate90RLE::skip(uint32_t n) {
    // The comparison keeps the unsigned difference from wrapping, and capping n at it lets line_
    // stop exactly at out_height_.
    const uint32_t left = line_ < out_height_ ? uint32_t(out_height_ - line_) : 0;
    const uint32_t done = std::min(n, left);
    line_ += int32_t(done);
    return done;
}

// --- mirror -----------------------------------------------------------------------

RstMirrorXRLE::RstMirrorXRLE(RstRoot* input) : RstProcess(input) {
    in_line_bytes_ = input_reader()->line_bytes();
    last_column_ = RstHeader(*input).width - 1;
}

RstRoot* RstMirrorXRLE::create(RstRoot* input) {
    const char* where = "RstMirrorXRLE::create()";
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    if (!is_bilevel_rle(RstHeader(*input))) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstInputGuard guard(input);
    return rst_create_end(new (std::nothrow) RstMirrorXRLE(input), guard);
}

bool RstMirrorXRLE::initiate() {
    scratch_.reset(new (std::nothrow) uint8_t[size_t(std::max(in_line_bytes_, 8))]);
    // A line under 8 bytes cannot hold even the closing pair, so it is refused like a failed
    // allocation.
    if (!scratch_ || in_line_bytes_ < 8) {
        scratch_.reset();
        rst_report(RST_E_NOMEM, "RstMirrorXRLE::initiate()");
        return false;
    }
    return true;
}

int RstMirrorXRLE::read(uint8_t* line) {
    const int bytes = input_reader()->read(scratch_.get());
    if (bytes <= 0) {
        return 0;
    }
    // The byte count is capped at the size of scratch_, so parsing stays inside the buffer
    // whatever the input returned.
    rst_rle_clipped_runs(scratch_.get(), std::min(bytes, in_line_bytes_), last_column_ + 1, runs_);
    rst_rle_mirror_runs(runs_, last_column_ + 1);
    return rst_rle_write_runs(line, runs_.data(), runs_.size(), in_line_bytes_);
}
