// Two-tone reduction that stays in bytes: samples above the threshold become
// the high value, the others the low value. The histogram variant finds the
// threshold in the valley after the dark peak of the raster's own histogram.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/pixel/histogram.h"

class RstReduceTone256To2Threshold : public RstProcess {
public:
    // 8-bit one-channel raw lines without a colormap (-3); none -2.
    static RstRoot* create(RstRoot* input, uint8_t threshold, uint8_t low, uint8_t high);

    void header(RstHeader& header) const override { input()->header(header); }
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() const override { return bytes_per_line_; }

private:
    RstReduceTone256To2Threshold(RstRoot* input, uint8_t threshold, uint8_t low, uint8_t high)
        : RstProcess(input), threshold_(threshold), low_(low), high_(high) {}
    RstRead* source() const { return static_cast<RstRead*>(input()); }

    uint8_t threshold_;
    uint8_t low_;
    uint8_t high_;
    int bytes_per_line_ = 0;
};

struct RstReduceTone256To2ThresholdByHist {
    // Samples above the threshold found become 255, the others 0. Input as
    // above, sample format 0.
    static RstRoot* create(RstRoot* input);
    // The threshold the create would choose for a 256-bin histogram of
    // `total` pixels.
    static uint8_t choose_threshold(const RstHistogramData& histogram, uint64_t total);
};
