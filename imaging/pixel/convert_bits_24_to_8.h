// A colour test on 8-bit Lab pixels: dark, nearly neutral pixels (L* below a
// limit, a* and b* within a radius of the grey axis) get the inside value,
// all others the outside value, in one L* channel.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/node.h"

class RstConvertBits24To8 : public RstProcess {
public:
    // 8-bit three-channel Lab raw lines without a colormap (-3); none -2.
    static RstRoot* create(RstRoot* input, uint8_t lightness_limit, uint32_t radius,
                           uint8_t outside, uint8_t inside);

    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() const override { return width_; }

private:
    RstConvertBits24To8(RstRoot* input, uint8_t limit, uint32_t radius, uint8_t outside,
                        uint8_t inside);
    RstRead* source() const { return static_cast<RstRead*>(input()); }

    uint8_t limit_;
    uint8_t outside_;
    uint8_t inside_;
    uint64_t radius_squared_;
    int input_line_bytes_ = 0;
    int width_ = 0;
    std::unique_ptr<uint8_t[]> line_;
};
