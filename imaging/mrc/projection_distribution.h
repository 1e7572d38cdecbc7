// The projection profiles of a bilevel raster (set pixels per column and
// per row), counted while the node is initiated; the node then passes the
// raster's lines through unchanged.
#pragma once

#include <memory>

#include "imaging/core/node.h"
#include "imaging/core/rle_convert.h"
#include "imaging/pixel/projection_data.h"

class RstProjectionDistribution : public RstProcess {
public:
    // `input`: 1 bit, 1 sample, sample format 0, packed or bilevel
    // run-length lines (else -3); none, or no data, -2; data that cannot
    // take the raster's size -1; text "RstProjectionDistribution::create()".
    // The data is the caller's and must outlive the initiation.
    static RstProjectionDistribution* create(RstRoot* input, RstProjectionData* data);

    void header(RstHeader& header) const override { input()->header(header); }
    // Reads the whole input once into the profiles; an input that ends early
    // fails with -3 "RstProjectionDistribution::initiate()".
    bool initiate() override;
    // The input again from its first line, then as it comes.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

private:
    RstProjectionDistribution(RstRoot* input, RstProjectionData* data);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    void rewind_once();

    RstProjectionData* data_;
    int line_bytes_ = 0;
    bool runs_ = false;
    bool reset_due_ = false;
};
