/*
 * Keeps a sliding window of image rows with room for border pixels beside the image, so that
 * neighbours of edge pixels can be read like others. The base class owns one memory block and an
 * array of row pointers into it. The first advance() of a subclass fills the whole window; later
 * ones rotate the pointers by one and refill just the last row. The subclasses differ in what
 * stands outside the image: a fixed pixel or a copy of the nearest edge pixel.
 */
#include "imaging/core/ring_buffer.h"

#include <cstdlib>
#include <cstring>

#include "imaging/core/status.h"

RstRingBuffer::RstRingBuffer(RstRead* input, const RstRingWindow& window)
    : input_(input), window_(window) {
    if (!input) {
        rst_report(RST_E_INVALID, "RstRingBuffer::RstRingBuffer()");
        return;
    }
    RstHeader h(*input);
    width_ = h.width;
    height_ = h.height;
    pixel_bytes_ = h.samples;
    if (h.bits != 8) {
        rst_report(RST_E_HEADER, "RstRingBuffer::RstRingBuffer()");
        return;
    }
    // A row holds the image part behind x_origin border pixels: an origin
    // outside the window would put the image part past the end of the row.
    if (window.width <= 0 || window.height <= 0 || window.x_origin < 0 ||
        window.x_origin >= window.width || window.y_origin < 0 ||
        window.y_origin >= window.height || width_ < 0 || pixel_bytes_ <= 0) {
        rst_report(RST_E_INVALID, "RstRingBuffer::RstRingBuffer()");
        return;
    }
    // The window's width less one is the border, left and right together. For a width of 100, a
    // window of 5 and 3 samples, a row takes (100 + 4) * 3 = 312 bytes; with x_origin 2 the image
    // starts at byte 6 and leaves 6 bytes on the right.
    int64_t row = (int64_t(width_) + window.width - 1) * pixel_bytes_;
    int64_t total = row * window.height;
    // At least one byte is requested, so a null result means failure even for an empty image.
    if (row > INT32_MAX || total > INT32_MAX ||
        !(block_ = static_cast<uint8_t*>(std::calloc(size_t(total > 0 ? total : 1), 1)))) {
        rst_report(RST_E_NOMEM, "RstRingBuffer::RstRingBuffer()");
        return;
    }
    row_length_ = int(row);
    rows_.resize(size_t(window.height));
    for (int i = 0; i < window.height; ++i) {
        rows_[size_t(i)] = block_ + int64_t(i) * row_length_;
    }
}

RstRingBuffer::~RstRingBuffer() {
    std::free(block_);
}

bool RstRingBuffer::read_into(uint8_t* row) {
    // Only the image part is written; the border pixels on both sides keep what they held.
    uint8_t* at = row + window_.x_origin * pixel_bytes_;
    int expect = input_->line_bytes();
    if (expect > row_length_ - window_.x_origin * pixel_bytes_) {
        // A line longer than the row's image part would overrun it.
        return false;
    }
    if (input_->read(at) != expect) {
        return false;
    }
    ++lines_read_;
    return true;
}

void RstRingBuffer::rotate() {
    // Only pointers move: rows A, B, C become B, C, A. The last row still holds the oldest line
    // until the caller overwrites it, and block_ stays the address to free.
    uint8_t* top = rows_[0];
    for (size_t i = 1; i < rows_.size(); ++i) {
        rows_[i - 1] = rows_[i];
    }
    rows_.back() = top;
}

// --- constant fill ---------------------------------------------------------------------

RstRingBufferConstantFill::RstRingBufferConstantFill(RstRead* input, const RstRingWindow& window,
                                                     const uint8_t* fill)
    : RstRingBuffer(input, window) {
    if (pixel_bytes_ > 0) {
        try {
            fill_.assign(size_t(pixel_bytes_), 0);
        } catch (const std::bad_alloc&) {
            // Leaves rows_ empty, as the early returns of the base constructor do.
            rows_.clear();
            rst_report(RST_E_NOMEM, "RstRingBufferConstantFill::RstRingBufferConstantFill()");
            return;
        }
        if (fill) {
            std::memcpy(fill_.data(), fill, size_t(pixel_bytes_));
        }
    }
}

void RstRingBufferConstantFill::fill_row(uint8_t* row) const {
    if (pixel_bytes_ == 1) {
        std::memset(row, fill_[0], size_t(row_length_));
        return;
    }
    // row_length_ is a multiple of pixel_bytes_, so the last copy ends exactly at the row's end.
    for (int i = 0; i < row_length_; i += pixel_bytes_) {
        std::memcpy(row + i, fill_.data(), size_t(pixel_bytes_));
    }
}

bool RstRingBufferConstantFill::advance() {
    if (!started_) {
        started_ = true;
        for (uint8_t* row : rows_) {
            fill_row(row);
        }
        for (int i = window_.y_origin; i < window_.height; ++i) {
            if (lines_read_ < height_) {
                if (!read_into(rows_[size_t(i)])) {
                    return false;
                }
            } else {
                fill_row(rows_[size_t(i)]);
            }
        }
        return true;
    }
    rotate();
    if (lines_read_ < height_) {
        // The borders need no new fill, because reading replaces just the image part of the reused
        // row.
        return read_into(rows_.back());
    }
    fill_row(rows_.back());
    return true;
}

// --- outline copy ------------------------------------------------------------------------

bool RstRingBufferOutlineCopy::read_extended(uint8_t* row) {
    if (!read_into(row)) {
        return false;
    }
    int pb = pixel_bytes_;
    int x = window_.x_origin * pb;
    if (width_ <= 0) {
        return true;
    }
    const uint8_t* first = row + x;
    const uint8_t* last = row + x + (width_ - 1) * pb;
    // With one-byte pixels, width 4, window width 5 and x_origin 2, the line abcd becomes
    // aaabcddd.
    for (int i = 0; i < x; i += pb) {
        std::memcpy(row + i, first, size_t(pb));
    }
    for (int i = x + width_ * pb; i < row_length_; i += pb) {
        std::memcpy(row + i, last, size_t(pb));
    }
    return true;
}

bool RstRingBufferOutlineCopy::advance() {
    if (!started_) {
        started_ = true;
        if (!read_extended(rows_[0])) {
            return false;
        }
        for (int i = 1; i <= window_.y_origin; ++i) {
            std::memcpy(rows_[size_t(i)], rows_[0], size_t(row_length_));
        }
        for (int i = window_.y_origin + 1; i < window_.height; ++i) {
            if (lines_read_ >= height_) {
                std::memcpy(rows_[size_t(i)], rows_[size_t(i - 1)], size_t(row_length_));
            } else if (!read_extended(rows_[size_t(i)])) {
                return false;
            }
        }
        return true;
    }
    rotate();
    size_t bottom = rows_.size() - 1;
    if (lines_read_ >= height_) {
        // In a window of one row, rotating changes nothing and the row already holds the last
        // line, so there is nothing to copy.
        if (bottom > 0) {
            std::memcpy(rows_[bottom], rows_[bottom - 1], size_t(row_length_));
        }
        return true;
    }
    return read_extended(rows_[bottom]);
}
