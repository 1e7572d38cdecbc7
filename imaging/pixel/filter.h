// The base of neighbourhood filters over 8-bit rasters of N interleaved
// samples (N = 1, 3, 4): a window of input lines whose borders repeat the
// image's edges, or hold a fill pixel, so that the inner loops need no bounds
// checks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/create.h"
#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/core/ring_buffer.h"
#include "imaging/core/status.h"
#include "imaging/pixel/kernel.h"

// The ring buffers with a way back to line 0 for reset: the next advance
// fills the window again from the first line.
class RstFilterRingOutline final : public RstRingBufferOutlineCopy {
public:
    using RstRingBufferOutlineCopy::RstRingBufferOutlineCopy;
    void restart() {
        started_ = false;
        lines_read_ = 0;
    }
};

class RstFilterRingFill final : public RstRingBufferConstantFill {
public:
    using RstRingBufferConstantFill::RstRingBufferConstantFill;
    void restart() {
        started_ = false;
        lines_read_ = 0;
    }
};

template <int N> class RstFilter : public RstProcess {
    static_assert(N == 1 || N == 3 || N == 4, "1, 3 or 4 samples per pixel");

public:
    ~RstFilter() override = default;

    void header(RstHeader& header) const override { input()->header(header); }
    // Builds the line window; -1 "RstFilter::RstFilter()" when it cannot.
    bool initiate() override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return int(width_) * N; }

protected:
    // `fill` (N bytes) puts a constant pixel outside the image; null repeats
    // the edges.
    RstFilter(RstRoot* input, const RstFilterWindow& window, const uint8_t* fill = nullptr);

    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Moves the window to the next output line; false on a short input line.
    bool advance() { return ring_->advance(); }
    // The window's rows, top first; pixel x of a row is input column
    // x - anchor_x, clamped or filled.
    uint8_t* const* rows() const { return ring_->rows(); }
    const RstFilterWindow& window() const { return window_; }

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t delivered_ = 0;

private:
    RstFilterWindow window_;
    bool has_fill_ = false;
    uint8_t fill_[N] = {};
    std::unique_ptr<RstRingBuffer> ring_;
};

// True when the header is 8-bit raw lines of `samples` samples without a
// colormap (the input every filter of this family takes).
bool rst_filter_input_ok(const RstHeader& header, int samples);

extern template class RstFilter<1>;
extern template class RstFilter<3>;
extern template class RstFilter<4>;

// The filter node Filter<N>::create(input, args...) for the input's sample
// count N (1, 3 or 4) of an 8-bit raster without a colormap: RST_E_INVALID
// without a reading input or args_ok, RST_E_HEADER for another raster kind,
// RST_E_OPTION for another sample count; the input is released on failure.
template <template <int> class Filter, class... Args>
RstRoot* rst_create_filter_for_samples(RstRoot* input, bool args_ok, const char* where,
                                       const Args&... args) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, args_ok)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.has_colormap() || h.bits != 8) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = nullptr;
    switch (h.samples) {
    case 1:
        node = Filter<1>::create(input, args...);
        break;
    case 3:
        node = Filter<3>::create(input, args...);
        break;
    case 4:
        node = Filter<4>::create(input, args...);
        break;
    default:
        rst_report(RST_E_OPTION, where);
        return nullptr;
    }
    if (node) {
        guard.disarm();
    }
    return node;
}
