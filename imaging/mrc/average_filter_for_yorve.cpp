/*
 * Computes a box mean over a window clipped to the image. next_sums() keeps one sum per column for
 * the rows in the window, adding rows as they are read and subtracting them again from the ring
 * when they leave. read() slides across those sums to get each pixel, and skip() moves the same
 * state on without computing means. delivered_, first_row_, rows_in_, the ring and the sums must
 * stay in step, so reset() restarts the counters and sums together.
 */
#include "imaging/mrc/average_filter_for_yorve.h"

#include <algorithm>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstAverageFilterForYorve::RstAverageFilterForYorve(RstRoot* input, const RstFilterWindow& window)
    : RstProcess(input), window_(window) {
    const RstHeader h(*input);
    width_ = uint32_t(h.width);
    height_ = uint32_t(h.height);
    input_line_bytes_ = source()->line_bytes();
}

RstRoot* RstAverageFilterForYorve::create(RstRoot* input, const RstFilterWindow& window) {
    const char* where = "RstAverageFilterForYorve::create()";
    RstInputGuard guard(input);
    // An anchor inside the window keeps the output pixel in its own window, so at least one pixel
    // is left after clipping and read() does not divide by zero.
    const bool window_ok = window.width > 0 && window.height > 0 &&
                           window.anchor_x < window.width && window.anchor_y < window.height;
    if (!rst_require_reader(input, where, window_ok)) {
        return nullptr;
    }
    // This comes before the header test, so a 1 x 1 window passes on an input of another format
    // too.
    if (window.width == 1 && window.height == 1) {
        guard.disarm();
        return input;
    }
    const RstHeader h(*input);
    if (h.bits != 8 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.has_colormap() || h.width < 0 || h.height < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        static_cast<RstRoot*>(new (std::nothrow) RstAverageFilterForYorve(input, window)), guard);
}

bool RstAverageFilterForYorve::initiate() {
    // Row r of the window lives in slot r mod H until row r + H replaces it.
    const size_t rows = window_.height;
    const size_t line = std::max<size_t>(width_, size_t(std::max(input_line_bytes_, 0)));
    ring_.reset(new (std::nothrow) uint8_t[std::max<size_t>(rows * line, 1)]);
    try {
        sums_.assign(size_t(width_) + 1, 0);
    } catch (const std::bad_alloc&) {
        // Dropping the ring lets the one test below report either failed allocation.
        ring_.reset();
    }
    if (!ring_) {
        rst_report(RST_E_NOMEM, "RstAverageFilterForYorve::initiate()");
        return false;
    }
    return true;
}

bool RstAverageFilterForYorve::next_sums() {
    // The window of output line y: rows y - anchor_y ... y - anchor_y + H - 1.
    const int64_t y = delivered_;
    const int64_t top = std::max<int64_t>(y - window_.anchor_y, 0);
    const int64_t bottom =
        std::min<int64_t>(y - window_.anchor_y + window_.height - 1, int64_t(height_) - 1);
    // Rows that left the window since the last line.
    for (; int64_t(first_row_) < top; ++first_row_) {
        if (first_row_ < rows_in_) {
            const uint8_t* row = slot(first_row_);
            for (uint32_t x = 0; x < width_; ++x) {
                sums_[x] -= row[x];
            }
        }
    }
    // Rows that entered it.
    for (; int64_t(rows_in_) <= bottom; ++rows_in_) {
        uint8_t* row = slot(rows_in_);
        // A short row is neither added nor counted, so the sums still match rows_in_.
        if (source()->read(row) < int(width_)) {
            return false;
        }
        for (uint32_t x = 0; x < width_; ++x) {
            sums_[x] += row[x];
        }
    }
    return true;
}

int RstAverageFilterForYorve::read(uint8_t* line) {
    if (delivered_ >= height_ || !next_sums()) {
        return 0;
    }
    const int64_t y = delivered_;
    const int64_t top = std::max<int64_t>(y - window_.anchor_y, 0);
    const int64_t bottom =
        std::min<int64_t>(y - window_.anchor_y + window_.height - 1, int64_t(height_) - 1);
    const uint64_t rows = uint64_t(bottom - top + 1);
    const int64_t w = width_, ax = window_.anchor_x, ww = window_.width;
    // The running sum over the columns x - ax ... x - ax + W - 1, clipped.
    uint64_t sum = 0;
    // Both ends only move right, so a column is added once and removed at most once whatever the
    // window's width. With w = 10, W = 5 and ax = 2, x = 0 covers columns 0 to 2 and x = 9 covers
    // 7 to 9.
    int64_t left = 0, right = -1; // columns in the sum
    for (int64_t x = 0; x < w; ++x) {
        const int64_t want_left = std::max<int64_t>(x - ax, 0);
        const int64_t want_right = std::min<int64_t>(x - ax + ww - 1, w - 1);
        for (; right < want_right; ++right) {
            sum += sums_[size_t(right + 1)];
        }
        for (; left < want_left; ++left) {
            sum -= sums_[size_t(left)];
        }
        const uint64_t count = rows * uint64_t(right - left + 1);
        // Adding half the count rounds half up: a sum of 15 over 6 pixels gives 18 / 6 = 3.
        line[x] = uint8_t((sum + count / 2) / count);
    }
    ++delivered_;
    return int(width_);
}

uint32_t RstAverageFilterForYorve::skip(uint32_t n) {
    uint32_t done = 0;
    while (done < n && delivered_ < height_ && next_sums()) {
        ++delivered_;
        ++done;
    }
    return done;
}

void RstAverageFilterForYorve::reset() {
    delivered_ = 0;
    rows_in_ = 0;
    first_row_ = 0;
    // Sums left over would be counted again when the first rows are read a second time.
    std::fill(sums_.begin(), sums_.end(), 0u);
    source()->reset();
}
