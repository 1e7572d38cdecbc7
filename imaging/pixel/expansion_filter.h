// Spreading one value of an 8-bit image: every pixel whose window holds the
// match value takes the output value, the others keep theirs. With 255 for
// both on a 0/255 mask it is a dilation by the window.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pixel/filter.h"
#include "imaging/pixel/kernel.h"

class RstExpansionFilter : public RstFilter<1> {
public:
    // The window (a kernel serves: its coefficients are not read) must be
    // given, at least 2 wide and 2 high, its anchor inside it (else -2).
    // `fill` is the pixel outside the image, or null to repeat the edges.
    // Input: 8 bits, 1 sample, sample format 0, raw lines, no colormap
    // (else -3).
    static RstExpansionFilter* create(RstRoot* input, const RstFilterWindow* window,
                                      const uint8_t* fill, uint8_t match, uint8_t value);

    int read(uint8_t* line) override;

private:
    RstExpansionFilter(RstRoot* input, const RstFilterWindow& window, const uint8_t* fill,
                       uint8_t match, uint8_t value)
        : RstFilter<1>(input, window, fill), match_(match), value_(value) {}

    uint8_t match_;
    uint8_t value_;
    // Per window column, whether a row of the window holds the match; per
    // output pixel, whether its window does.
    std::vector<uint8_t> column_match_;
    std::vector<uint8_t> window_match_;
    // Windows up to this wide take the OR of their columns pass by pass.
    static constexpr uint32_t kNarrow = 8;
};
