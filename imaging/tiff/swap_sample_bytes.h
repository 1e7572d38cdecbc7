// Samples of 16 and 32 bits from a big-endian file come in file order; the
// library keeps every sample least significant byte first.
#pragma once

#include <cstdint>

#include "imaging/core/read_decorator.h"

class RstSwapSampleBytes : public RstReadDecorator {
public:
    // Raw lines of 16- or 32-bit samples; no input -2, any other -3.
    static RstRoot* create(RstRoot* input);
    int read(uint8_t* line) override;

private:
    RstSwapSampleBytes(RstRoot* input, int sample_bytes)
        : RstReadDecorator(input), sample_bytes_(sample_bytes) {}
    int sample_bytes_;
};
