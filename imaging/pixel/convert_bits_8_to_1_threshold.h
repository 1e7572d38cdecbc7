// Binarisation of 8-bit one-channel rasters: a bit is set where the sample
// is greater than the threshold; bits past the width are 0.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/node.h"

class RstConvertBits8To1Threshold : public RstProcess {
public:
    // Thresholds 0 to 254 (255 would set no bit: -2); a 1-bit input is
    // returned itself; other input than 8-bit one-channel raw lines without
    // a colormap -3.
    static RstRoot* create(RstRoot* input, uint8_t threshold);

    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() const override { return out_bytes_; }

private:
    RstConvertBits8To1Threshold(RstRoot* input, uint8_t threshold);
    RstRead* source() const { return static_cast<RstRead*>(input()); }

    uint8_t threshold_;
    int samples_ = 0; // per line
    int out_bytes_ = 0;
    int input_line_bytes_ = 0;
    // The line padded with 0 to whole groups of 8 samples.
    std::unique_ptr<uint8_t[]> buffer_;
};

// Packs n bytes (n a multiple of 8) into n / 8 bytes, a bit set for each
// byte greater than t, the first byte in the most significant bit.
void rst_pack_greater_than(const uint8_t* in, size_t n, uint8_t t, uint8_t* out);
