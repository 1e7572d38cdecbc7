/*
 * Sets up and steers the sliding window of input lines that the derived filters read through. The
 * constructor takes the size from the input's header and copies the fill pixel; initiate() then
 * picks a ring buffer that supplies that pixel or repeats the edges. skip() moves the window
 * without producing output, and reset() sends both the ring and the input back to the first line.
 * delivered_ counts output lines, so it must go up with each successful advance().
 */
#include "imaging/pixel/filter.h"

#include <cstring>
#include <limits>
#include <new>

#include "imaging/core/status.h"

bool rst_filter_input_ok(const RstHeader& h, int samples) {
    return !h.has_colormap() && h.encoding_form == RST_FORM_RAW && h.bits == 8 &&
           h.samples == samples;
}

template <int N>
RstFilter<N>::RstFilter(RstRoot* input, const RstFilterWindow& window, const uint8_t* fill)
    : RstProcess(input), window_(window) {
    RstHeader h(*input);
    width_ = uint32_t(h.width > 0 ? h.width : 0);
    height_ = uint32_t(h.height > 0 ? h.height : 0);
    if (fill) {
        has_fill_ = true;
        std::memcpy(fill_, fill, N);
    }
}

template <int N> bool RstFilter<N>::initiate() {
    constexpr uint32_t most = uint32_t(std::numeric_limits<int32_t>::max());
    // The window's sizes are unsigned; the ring buffer counts in int.
    bool sizes_ok = window_.width <= most && window_.height <= most &&
                    uint64_t(width_) * N <= most && (uint64_t(width_) + window_.width) * N <= most;
    if (sizes_ok) {
        RstRingWindow w{int(window_.width), int(window_.height), int(window_.anchor_x),
                        int(window_.anchor_y)};
        if (has_fill_) {
            ring_.reset(new (std::nothrow) RstFilterRingFill(source(), w, fill_));
        } else {
            ring_.reset(new (std::nothrow) RstFilterRingOutline(source(), w));
        }
    }
    if (!ring_ || !ring_->valid()) {
        ring_.reset();
        rst_report(RST_E_NOMEM, "RstFilter::RstFilter()");
        return false;
    }
    return true;
}

template <int N> uint32_t RstFilter<N>::skip(uint32_t n) {
    uint32_t done = 0;
    while (done < n && delivered_ < height_ && advance()) {
        ++delivered_;
        ++done;
    }
    return done;
}

template <int N> void RstFilter<N>::reset() {
    delivered_ = 0;
    // The ring is held through its base type, while restart() belongs to the two derived rings, so
    // the casts find out which one initiate() built.
    if (auto* outline = dynamic_cast<RstFilterRingOutline*>(ring_.get())) {
        outline->restart();
    } else if (auto* filled = dynamic_cast<RstFilterRingFill*>(ring_.get())) {
        filled->restart();
    }
    source()->reset();
}

template class RstFilter<1>;
template class RstFilter<3>;
template class RstFilter<4>;
