// Horizontal joining: rasters of equal height side by side, line y of the
// result being line y of every input in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/compose.h"

class RstAlignX : public RstCompose {
public:
    // Inputs left to right; one input is returned itself. Raw 1-bit and 8-bit
    // lines, and bilevel run-length lines.
    static RstRoot* create(const std::vector<RstRoot*>* inputs);

    void header(RstHeader& header) const override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return out_line_bytes_; }

protected:
    explicit RstAlignX(const std::vector<RstRoot*>& inputs);
    // Bytes of the longest input line.
    int longest_input_line() const;

    std::vector<int> widths_; // of the inputs, in order
    int total_width_ = 0;
    int out_line_bytes_ = 0;
};

class RstAlignX1bits : public RstAlignX {
public:
    static RstRoot* create(const std::vector<RstRoot*>* inputs);
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    using RstAlignX::RstAlignX;
    std::unique_ptr<uint8_t[]> scratch_;
};

class RstAlignX8bits : public RstAlignX {
public:
    static RstRoot* create(const std::vector<RstRoot*>* inputs);
    int read(uint8_t* line) override;

private:
    using RstAlignX::RstAlignX;
};

class RstAlignXRLE : public RstAlignX {
public:
    static RstRoot* create(const std::vector<RstRoot*>* inputs);
    bool initiate() override;
    int read(uint8_t* line) override;
    int line_bytes() const override { return rle_line_bytes_; }

private:
    using RstAlignX::RstAlignX;
    int rle_line_bytes_ = 0;
    int scratch_bytes_ = 0;
    std::unique_ptr<uint8_t[]> scratch_;
};
