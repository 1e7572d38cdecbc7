// The middle of every gap between the runs of an 8-bit mask: one 255 a gap,
// at the gap's middle, for each gap that ends at a run; 0 elsewhere. The
// foreground maker uses it to tell blocks lying between marks.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/node.h"

class RstMoveMid : public RstProcess {
public:
    // Null input -2; an input that is not raw 8-bit one-sample lines -3; text
    // "RstMoveMid::create()".
    static RstMoveMid* create(RstRoot* input);

    void header(RstHeader& header) const override { input()->header(header); }
    // The input line: -1 "RstMoveMid::initiate()" when it cannot be made.
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return line_bytes_; }

private:
    explicit RstMoveMid(RstRoot* input);

    int line_bytes_;
    std::unique_ptr<uint8_t[]> line_;
};
