// The sliding window of lines that neighbourhood filters work on. Row i of
// the window holds image line (current - y_origin + i); within a row image
// pixel x sits at pixel x + x_origin, with x_origin pixels of border on the
// left and width - 1 - x_origin on the right. One byte per sample (8 bits).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

struct RstRingWindow {
    int width;
    int height;
    int x_origin;
    int y_origin;
};

class RstRingBuffer {
public:
    // Reports -3 for input that is not 8 bits per sample, -2 for a window
    // whose origin lies outside it, -1 when the block cannot be allocated;
    // such a ring buffer has no rows and must not be advanced.
    RstRingBuffer(RstRead* input, const RstRingWindow& window);
    virtual ~RstRingBuffer();
    RstRingBuffer(const RstRingBuffer&) = delete;
    RstRingBuffer& operator=(const RstRingBuffer&) = delete;

    // Fills the window for the first line, or moves it down by one line.
    // False on a short read (the window is then partly updated).
    virtual bool advance() = 0;

    bool valid() const { return !rows_.empty(); }
    // The window's rows, top first.
    uint8_t* const* rows() const { return rows_.data(); }
    int row_length() const { return row_length_; }

protected:
    bool read_into(uint8_t* row);
    void rotate();

    int lines_read_ = 0;
    bool started_ = false;
    std::vector<uint8_t*> rows_;
    int width_ = 0;
    int height_ = 0;
    int pixel_bytes_ = 0;
    uint8_t* block_ = nullptr;
    RstRead* input_;
    RstRingWindow window_;
    int row_length_ = 0;
};

// Borders, and rows above the first and below the last line, hold a
// constant pixel.
class RstRingBufferConstantFill : public RstRingBuffer {
public:
    RstRingBufferConstantFill(RstRead* input, const RstRingWindow& window, const uint8_t* fill);
    RstRingBufferConstantFill(RstRead* input, int window_width, int window_height, int x_origin,
                              int y_origin, const uint8_t* fill)
        : RstRingBufferConstantFill(input, {window_width, window_height, x_origin, y_origin},
                                    fill) {}
    bool advance() override;

private:
    void fill_row(uint8_t* row) const;

    std::vector<uint8_t> fill_;
};

// Borders repeat the nearest edge pixels of the image.
class RstRingBufferOutlineCopy : public RstRingBuffer {
public:
    RstRingBufferOutlineCopy(RstRead* input, const RstRingWindow& window)
        : RstRingBuffer(input, window) {}
    RstRingBufferOutlineCopy(RstRead* input, int window_width, int window_height, int x_origin,
                             int y_origin)
        : RstRingBuffer(input, {window_width, window_height, x_origin, y_origin}) {}
    bool advance() override;

private:
    bool read_extended(uint8_t* row);
};
