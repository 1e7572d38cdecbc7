// Binarisation of 32-bit one-channel rasters (label images): a pixel is set
// where its value is greater than the threshold, in packed bits or, from
// N-bit run-length lines, in bilevel run-length lines.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/node.h"

class RstConvertBits32To1ThresholdCommon : public RstProcess {
public:
    // The input's header with 1 bit per sample and the given colour type.
    void header(RstHeader& header) const override;
    uint32_t skip(uint32_t n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }

protected:
    RstConvertBits32To1ThresholdCommon(RstRoot* input, uint32_t threshold, const RstColorType* type,
                                       int form)
        : RstProcess(input), threshold_(threshold), color_type_(type), form_(form) {}
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // 32 bits, 1 sample, no colormap, sample format 0 and the given form.
    static bool input_ok(const RstHeader& h, int form);

    uint32_t threshold_;
    const RstColorType* color_type_;
    int form_;
};

class RstConvertBits32To1Threshold : public RstConvertBits32To1ThresholdCommon {
public:
    static RstRoot* create(RstRoot* input, uint32_t threshold, const RstColorType* type);

    bool initiate() override;
    int read(uint8_t* line) override;
    int line_bytes() const override { return out_bytes_; }

private:
    RstConvertBits32To1Threshold(RstRoot* input, uint32_t threshold, const RstColorType* type);

    int width_ = 0;
    int out_bytes_ = 0;
    int input_line_bytes_ = 0;
    std::unique_ptr<uint32_t[]> words_;
};

class RstConvertBits32To1ThresholdRLE : public RstConvertBits32To1ThresholdCommon {
public:
    static RstRoot* create(RstRoot* input, uint32_t threshold, const RstColorType* type);

    bool initiate() override;
    // The walk stops at the end run or at the bytes the input delivered; a
    // line with more kept runs than the output holds is refused with -3
    // "RstConvertBits32To1ThresholdRLE::read()" and ends the output.
    int read(uint8_t* line) override;
    int line_bytes() const override { return out_bytes_; }

private:
    RstConvertBits32To1ThresholdRLE(RstRoot* input, uint32_t threshold, const RstColorType* type);

    int out_bytes_ = 0;
    int input_line_bytes_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};
