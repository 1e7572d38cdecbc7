// Filters over several inputs seen through one window: a ring buffer per
// input over the same window (rows and columns outside the image repeat the
// nearest edge pixel), all moved down a line together.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/compose.h"
#include "imaging/pixel/filter.h"
#include "imaging/pixel/kernel.h"

class RstMultiRingBuffer {
public:
    // One edge-repeating ring buffer per input. -2 for no input, -1 when a
    // buffer cannot be made; text "RstMultiRingBuffer::RstMultiRingBuffer()".
    // Such a buffer is not valid().
    RstMultiRingBuffer(const std::vector<RstRead*>& inputs, const RstFilterWindow& window);

    bool valid() const { return valid_; }
    // Moves every window down a line, in input order; false as soon as one
    // cannot (a short input line).
    bool advance();
    // Empties every window; the next advance fills them from line 0.
    void restart();
    // The window rows of input i, top first.
    uint8_t* const* rows(size_t i) const { return rings_[i]->rows(); }
    size_t count() const { return rings_.size(); }

private:
    std::vector<std::unique_ptr<RstFilterRingOutline>> rings_;
    bool valid_ = false;
};

class RstFilterMaskRef : public RstCompose {
public:
    void header(RstHeader& header) const override { inputs()[0]->header(header); }
    // The multi ring buffer: -1 "RstFilterMaskRef::initiate()" when it
    // cannot be allocated.
    bool initiate() override;
    // Moves the window down line by line, never past the last line.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

protected:
    RstFilterMaskRef(const std::vector<RstRoot*>& inputs, const RstFilterWindow& window);
    // The window for the next line; false past the last line or when an
    // input falls short.
    bool advance();

    RstFilterWindow window_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int line_bytes_ = 0;
    uint32_t delivered_ = 0;
    std::unique_ptr<RstMultiRingBuffer> rings_;
};
