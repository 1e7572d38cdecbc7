// Binary operations on run-length rasters of one size, line by line without
// unpacking: AND and OR of bilevel lines, and the AND of a 32-bit label line
// with a bilevel mask, which keeps the labelled runs inside the mask. Each
// line costs time in proportion to its runs, not its width.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/compose.h"

class RstPixelBinaryOperationSameSizeRLECommon : public RstCompose {
public:
    void header(RstHeader& header) const override { inputs()[0]->header(header); }
    // Allocates both line buffers; -1 "RstPixelBinaryOperation::initiate()".
    bool initiate() override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return base_line_bytes_; }

protected:
    explicit RstPixelBinaryOperationSameSizeRLECommon(const std::vector<RstRoot*>& inputs);
    RstRead* base() const { return input_reader(0); }
    RstRead* overlay() const { return input_reader(1); }
    // Reads one line of each input; false when either ends.
    bool read_both();

    // Bytes of an output line: the base's line size, for bilevel lines at
    // least the most runs a line of the width can hold.
    int32_t base_line_bytes_ = 0;
    int32_t base_input_bytes_ = 0;
    int32_t width_ = 0;
    int32_t overlay_line_bytes_ = 0;
    std::unique_ptr<uint8_t[]> base_line_;
    std::unique_ptr<uint8_t[]> overlay_line_;
    int base_got_ = 0; // bytes of the lines last read
    int overlay_got_ = 0;
};

class RstPixelBinaryOperationSameSizeRLE1 : public RstPixelBinaryOperationSameSizeRLECommon {
public:
    int read(uint8_t* line) override;
    // Writes the combined line; its size in bytes, 0 after a report.
    virtual int combine_line(uint8_t* out) = 0;

protected:
    using RstPixelBinaryOperationSameSizeRLECommon::RstPixelBinaryOperationSameSizeRLECommon;
};

class RstPixelAndSameSizeRLE1 : public RstPixelBinaryOperationSameSizeRLE1 {
public:
    // [base, overlay]: bilevel run-length rasters of one size and colour type.
    static RstRoot* create(const std::vector<RstRoot*>& inputs);
    int combine_line(uint8_t* out) override;

private:
    using RstPixelBinaryOperationSameSizeRLE1::RstPixelBinaryOperationSameSizeRLE1;
};

class RstPixelOrSameSizeRLE1 : public RstPixelBinaryOperationSameSizeRLE1 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& inputs);
    // Runs that overlap or touch are merged.
    int combine_line(uint8_t* out) override;

private:
    using RstPixelBinaryOperationSameSizeRLE1::RstPixelBinaryOperationSameSizeRLE1;
};

class RstPixelAndSameSizeRLEN32_RLE1 : public RstPixelBinaryOperationSameSizeRLECommon {
public:
    // [labels, mask]: 32-bit N-bit run-length labels and a bilevel
    // run-length mask of one size.
    static RstRoot* create(const std::vector<RstRoot*>& inputs);
    int read(uint8_t* line) override;

private:
    using RstPixelBinaryOperationSameSizeRLECommon::RstPixelBinaryOperationSameSizeRLECommon;
};
