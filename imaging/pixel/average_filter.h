// The mean of a rectangle of samples around every sample of an 8-bit raster,
// rounded half up. Running column sums make each output line cost one line
// of additions and subtractions whatever the window's height.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/pixel/filter.h"

template <int N> class RstAverageFilterN : public RstFilter<N> {
public:
    // `fill` (N bytes) is the pixel outside the image; null repeats the
    // edges. A 1x1 window returns the input; -2 null input, -3 an input that
    // is not N 8-bit samples in raw lines without a colormap.
    static RstRoot* create(RstRoot* input, const RstFilterWindow& window, const uint8_t* fill);

    ~RstAverageFilterN() override = default;
    // Allocates the column sums; -1 "RstAverageFilterN::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    // Reads the lines it skips, so that the column sums stay right.
    uint32_t skip(uint32_t n) override;

protected:
    RstAverageFilterN(RstRoot* input, const RstFilterWindow& window, const uint8_t* fill)
        : RstFilter<N>(input, window, fill), w_(window.width), h_(window.height),
          anchor_x_(window.anchor_x), anchor_y_(window.anchor_y) {}

    // Brings the column sums to the window of the next output line; false
    // at the end of the raster or on a short input line.
    bool next_sums();

    // One per byte of a window line: the sum of the window's rows there.
    std::unique_ptr<uint32_t[]> sums_;
    int32_t sum_count_ = 0;
    uint32_t w_;
    uint32_t h_;
    uint32_t anchor_x_;
    uint32_t anchor_y_;

private:
    // Exact division by w x h through a multiply (32-bit numerators, an
    // area of at least 2); 0 for a one-pixel window.
    uint64_t reciprocal_ = 0;
};

struct RstAverageFilter {
    // Picks the filter by samples per pixel (1, 3 or 4; else -50); -3 for a
    // colormap or bits other than 8.
    static RstRoot* create(RstRoot* input, const RstFilterWindow& window, const uint8_t* fill);
};

extern template class RstAverageFilterN<1>;
extern template class RstAverageFilterN<3>;
extern template class RstAverageFilterN<4>;
