// The sample description of a node's output, as a transformer factory sees it.
#pragma once

#include "imaging/color/color_transformer.h"

class RstRoot;
class RstHeader;

class RstColorAttributes : public ColorOutputAttributes {
public:
    // Bits per sample, samples per pixel and sample format of the node's header.
    explicit RstColorAttributes(const RstRoot& node);
    explicit RstColorAttributes(const RstHeader& header);
    RstColorAttributes(int bits, int channels, int sample_format)
        : bits_(bits), channels_(channels), sample_format_(sample_format) {}

    int output_bits() const override { return bits_; }
    int output_channels() const override { return channels_; }
    int output_sample_format() const override { return sample_format_; }

private:
    int bits_;
    int channels_;
    int sample_format_;
};
