// Pixel inversion: the bitwise complement of every sample, on plain lines
// and on bilevel run-length lines (the complement runs).
#pragma once

#include "imaging/core/node.h"

// A per-line operation over one input whose lines keep the input's size.
class RstPixelUnaryOperation : public RstProcess {
public:
    explicit RstPixelUnaryOperation(RstRoot* input);

    using RstRoot::end;
    void header(RstHeader& header) const override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_length_; }

protected:
    int line_length_;
};

class RstPixelNot : public RstPixelUnaryOperation {
public:
    // Plain (form 0) lines, or bilevel run-length lines (form 15) through
    // RstPixelNotRLE; a colormapped input or another form gives -50.
    static RstRoot* create(RstRoot* input);

    using RstPixelUnaryOperation::RstPixelUnaryOperation;
    // Complements every byte of the caller's line, spare bits included; a
    // short input line ends the output.
    int read(uint8_t* line) override;
};

class RstPixelNotRLE : public RstPixelUnaryOperation {
public:
    static RstPixelNotRLE* create(RstRoot* input);

    using RstPixelUnaryOperation::RstPixelUnaryOperation;
    ~RstPixelNotRLE() override;
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    uint8_t* run_buffer_ = nullptr;
    int32_t last_pixel_ = 0;
};
