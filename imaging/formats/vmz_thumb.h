// A page's thumbnail in a Vmz document: a bottom-up bitmap file at 12.5 dpi,
// built row by row in its own store, then measured through the document's
// LZH encoder and written as the LZH stream when that is smaller, else as
// the bitmap itself. The stream written is the one measured, kept from the
// measuring pass (only while it is shorter than the bitmap).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/formats/vmz_disk.h"

class LzhEncoder;
class VmzRing;

class VmzThumb {
public:
    static constexpr double kResolution = 12.5;

    // Over the document's encoder (not owned), with room for rows of
    // `width` 24-bit pixels to start with.
    VmzThumb(LzhEncoder* encoder, int width = 256, int height = 256);
    virtual ~VmzThumb();
    VmzThumb(const VmzThumb&) = delete;
    VmzThumb& operator=(const VmzThumb&) = delete;

    bool ok() const { return row_ != nullptr; }
    VmzDisk& store() { return store_; }

    // Starts a bitmap and writes its header into the store: 0, or -1 for a
    // resolution other than 12.5, a pixel depth other than 1, 4, 8 or 24
    // bits, a colour other than 0 or 1, a compression, or a store failure.
    int prepare(int width, int height, int samples, int bits, int colour, int compression,
                double x_resolution, double y_resolution);
    // One row, top row first, of (width × bits × samples + 7) / 8 bytes
    // (24-bit rows as RGB): 0, or -1 when the store takes less. Rows past the
    // height are counted and ignored.
    int put_row(const uint8_t* row);
    // The LZH size C of the bitmap (-1 on a failure); sets the raw size R.
    int64_t measure();
    // Moves the next part of the thumbnail data into the ring: the ring's
    // held count; 0 once everything is out; -1 on a failure.
    int output(VmzRing& ring);

    int width() const { return width_; }
    int height() const { return height_; }
    int bits_per_pixel() const { return bpp_; }
    int row_size() const { return row_size_; }
    int header_size() const { return header_size_; }
    int rows_received() const { return rows_in_; }
    int64_t raw_size() const { return raw_; }
    int64_t coded_size() const { return coded_; }
    uint32_t check_word() const { return check_; }
    // True when the LZH stream is what output writes.
    bool coded() const { return coded_ >= 0 && coded_ < raw_; }

private:
    enum Out { OUT_IDLE, OUT_CODING, OUT_RAW, OUT_DONE, OUT_FAILED };

    LzhEncoder* encoder_;
    VmzDisk store_;
    int width_ = 0;
    int height_ = 0;
    int samples_ = 0;
    int bits_ = 0;
    int bpp_ = 0;
    int colour_ = 0;
    int row_size_ = 0;
    int header_size_ = 0;
    std::unique_ptr<uint8_t[]> row_;
    std::vector<uint8_t> stream_; // the measured LZH stream
    int row_capacity_ = 0;
    int rows_in_ = 0;
    int rows_stored_ = 0;
    Out out_ = OUT_IDLE;
    int piece_at_ = 0;
    int64_t raw_ = 0;
    int64_t coded_ = -1;
    uint32_t check_ = 0;
};
