// Widening of 1-bit rasters to 8 bits per sample: every bit becomes the
// zero or the one value.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/node.h"

class RstConvertBits1To8 : public RstProcess {
public:
    // 1-bit raw lines of any sample count; an 8-bit input is returned itself.
    // With a colormap the values stay palette indexes and must be 0 or 1.
    static RstRoot* create(RstRoot* input, uint8_t zero_value, uint8_t one_value);

    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override { source()->reset(); }
    int line_bytes() const override { return int(samples_per_line_); }

private:
    RstConvertBits1To8(RstRoot* input, uint8_t zero_value, uint8_t one_value);
    RstRead* source() const { return static_cast<RstRead*>(input()); }

    uint8_t zero_value_;
    uint8_t one_value_;
    int64_t samples_per_line_ = 0;
    int64_t whole_bytes_ = 0;
    unsigned remaining_bits_ = 0;
    int input_line_bytes_ = 0;
    std::unique_ptr<uint8_t[]> line_;
    std::unique_ptr<uint8_t[][8]> table_;
};
