/*
 * Labels connected foreground pixels in one pass over the input during initiate, then serves the
 * label raster row by row. One row loop takes delivered runs and the other builds runs from bytes;
 * both end in label_row, which gets labels from the joiner and paints them into the raster. Those
 * labels are provisional, because a later row can still merge two of them, so the table is
 * resolved only after the last row. The raster itself is translated lazily by read, which is why
 * resolved_ and position_ are separate cursors.
 */
#include "imaging/pixel/labeling.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/status.h"

RstLabeling::RstLabeling(RstRoot* input, uint8_t match, int32_t* count)
    : RstProcess(input), match_(match), count_(count) {}

// The raster and a cleared table must exist before a row loop runs, and resolve must follow the
// last row, because it overwrites the parent links that merging needs. When a row loop fails, the
// caller's count is left untouched.
bool RstLabeling::initiate() {
    const char* where = "RstLabeling::initiate()";
    RstHeader in(*input());
    width_ = uint32_t(std::max(in.width, 0));
    height_ = uint32_t(std::max(in.height, 0));
    input_line_bytes_ = source()->line_bytes();
    header_ = in;
    header_.bits = 32;
    header_.samples = 1;
    header_.sample_format = RST_SAMPLE_UINT;
    header_.encoding_form = RST_FORM_RAW;
    header_.colormap = RstCountedPtr<RstColormap>();
    header_.color_type = rst_color_type_none();

    // The raster is width x height words: a page of any size must not wrap.
    const uint64_t line = uint64_t(width_) * 4;
    const uint64_t pixels = uint64_t(width_) * height_;
    // Two separate limits: the line length must fit the int returned by line_bytes, and the word
    // count must stay small enough that four bytes per word cannot wrap size_t.
    if (line > uint64_t(INT32_MAX) || pixels > (uint64_t(SIZE_MAX) >> 3)) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    line_bytes_ = int(line);
    raster_ = rst_page_array<uint32_t>(size_t(pixels));
    if (!raster_ || !table_.clear()) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    if (!(in.bits == 1 ? labeling1() : labeling())) {
        return false;
    }
    components_ = table_.resolve();
    *count_ = int32_t(std::min<uint32_t>(components_, INT32_MAX));
    above_ = {};
    current_ = {};
    labels_ = {};
    if (end_inputs_when_done_) {
        end_inputs();
    }
    return true;
}

// The runs must be ascending, apart and inside the row, since the fill only moves forward. Both
// row loops reserve (width + 1) / 2 entries, the most separate runs a row can hold: five columns
// hold at most three, at 0, 2 and 4.
bool RstLabeling::label_row(uint32_t y, const RstRun* runs, int count, const char* where) {
    current_.resize(size_t(count));
    labels_.resize(size_t(count));
    if (!joiner_.join(table_, above_.data(), int(above_.size()), runs, count, labels_.data())) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    // Every word of the row is written: background up to each run, the
    // run's label over it, background after the last.
    uint32_t* out = row(y);
    // x is the first column not yet written. With width 8 and runs 1-2 and 5-5, zeros go to 0, 3-4
    // and 6-7, and x steps through 0, 3 and 6.
    uint32_t x = 0;
    for (int i = 0; i < count; ++i) {
        std::fill(out + x, out + runs[i].first, 0u);
        std::fill(out + runs[i].first, out + runs[i].last + 1, labels_[size_t(i)]);
        current_[size_t(i)] = {labels_[size_t(i)], runs[i].first, runs[i].last};
        x = uint32_t(runs[i].last) + 1;
    }
    std::fill(out + x, out + width_, 0u);
    // This row becomes the row above for the next call, and the older buffer is reused.
    above_.swap(current_);
    return true;
}

bool RstLabeling::labeling1() {
    const char* where = "RstLabeling::labeling1()";
    // Room for the input's lines and for the most runs a row can hold.
    const int64_t bytes = std::max<int64_t>(input_line_bytes_, rst_rle_max_bytes(width_));
    std::unique_ptr<RstRun[]> runs;
    try {
        if (bytes > INT32_MAX) {
            throw std::bad_alloc();
        }
        runs.reset(new RstRun[size_t(bytes / 8 + 1)]);
        const size_t most = (size_t(width_) + 1) / 2;
        above_.reserve(most);
        current_.reserve(most);
        labels_.reserve(most);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    for (uint32_t y = 0; y < height_; ++y) {
        int n = source()->read(reinterpret_cast<uint8_t*>(runs.get()));
        if (n <= 0) {
            return false;
        }
        int count = rst_take_runs(runs.get(), int(std::min<int64_t>(n, bytes)), int(width_));
        if (count < 0) {
            rst_report(RST_E_HEADER, where);
            return false;
        }
        if (!label_row(y, runs.get(), count, where)) {
            return false;
        }
    }
    return true;
}

bool RstLabeling::labeling() {
    const char* where = "RstLabeling::labeling()";
    const size_t bytes = std::max<size_t>(size_t(std::max(input_line_bytes_, 0)), width_);
    std::unique_ptr<uint8_t[]> line;
    std::unique_ptr<RstRun[]> runs;
    try {
        line.reset(new uint8_t[bytes > 0 ? bytes : 1]);
        const size_t most = (size_t(width_) + 1) / 2;
        runs.reset(new RstRun[most + 1]);
        above_.reserve(most);
        current_.reserve(most);
        labels_.reserve(most);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    for (uint32_t y = 0; y < height_; ++y) {
        int n = source()->read(line.get());
        // The scan below reads width_ bytes, so a shorter line is refused, as is one whose length
        // differs from what the source announced.
        if (n != input_line_bytes_ || size_t(n) < width_) {
            rst_report(RST_E_HEADER, where);
            return false;
        }
        int count = 0;
        for (uint32_t x = 0; x < width_;) {
            if (line[x] != match_) {
                ++x;
                continue;
            }
            // Finds the first byte past the run. Matches at columns 2 to 4 give end 5, the
            // inclusive run {2, 4}, and a restart at 6.
            uint32_t end = x + 1;
            while (end < width_ && line[end] == match_) {
                ++end;
            }
            runs[size_t(count++)] = {int32_t(x), int32_t(end - 1)};
            x = end + 1; // the byte at `end` is background
        }
        if (!label_row(y, runs.get(), count, where)) {
            return false;
        }
    }
    return true;
}

int RstLabeling::read(uint8_t* line) {
    if (position_ >= height_) {
        return 0;
    }
    // Each row is translated exactly once, so this cursor is not rewound by reset. With a resolved
    // table of 0, 1, 1, 2, label 3 becomes 2; translating again would turn it into 1. Rows passed
    // over by skip are caught up here as well.
    for (; resolved_ <= position_; ++resolved_) {
        uint32_t* r = row(resolved_);
        for (uint32_t x = 0; x < width_; ++x) {
            if (r[x]) {
                r[x] = table_.final_label(r[x]);
            }
        }
    }
    std::memcpy(line, row(position_), size_t(line_bytes_));
    ++position_;
    return line_bytes_;
}

uint32_t RstLabeling::skip(uint32_t n) {
    // Both read and skip keep position_ at or below height_, so the unsigned difference cannot
    // wrap.
    uint32_t done = std::min(n, height_ - position_);
    position_ += done;
    return done;
}
