// The local mean of the coloured-paper text finder: a box mean whose window
// shrinks at the page border instead of padding or mirroring it, so that a
// uniform page has a uniform mean up to its corners. Running column sums
// make each line cost one entering and one leaving input line whatever the
// window's height.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/pixel/kernel.h"

class RstAverageFilterForYorve : public RstProcess {
public:
    // Output pixel (x, y) is the mean of the input pixels in columns
    // x - anchor_x ... x - anchor_x + width - 1 and rows y - anchor_y ...
    // y - anchor_y + height - 1 that lie inside the image, rounded half up.
    // The finder passes the anchor (width / 2, height / 2): centred for odd
    // windows, one more column and row after the pixel than before it for
    // even ones. A 1 x 1 window returns the input. Null input, an empty
    // window or an anchor outside it -2; an input that is not 8-bit, one
    // sample, sample format 0, packed lines without a colormap -3; text
    // "RstAverageFilterForYorve::create()".
    static RstRoot* create(RstRoot* input, const RstFilterWindow& window);

    void header(RstHeader& header) const override { input()->header(header); }
    // The line ring and the column sums; -1 "RstAverageFilterForYorve::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    // Reads the lines it skips, so that the column sums stay right.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return int(width_); }

private:
    RstAverageFilterForYorve(RstRoot* input, const RstFilterWindow& window);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Brings the column sums to the window of output line `delivered_`.
    bool next_sums();
    uint8_t* slot(uint32_t row) { return ring_.get() + size_t(row % window_.height) * width_; }

    RstFilterWindow window_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t delivered_ = 0;
    // Input lines read so far (the window's last row + 1).
    uint32_t rows_in_ = 0;
    // The first input row the sums hold.
    uint32_t first_row_ = 0;
    int input_line_bytes_ = 0;
    std::unique_ptr<uint8_t[]> ring_;
    std::vector<uint32_t> sums_;
};
