// Encoder nodes of CCITT fax coding: a bilevel raster (1 = black, packed or
// run-length lines) in, MH (T.4 one-dimensional), MR (T.4 two-dimensional)
// or MMR (T.6) coded bytes out, a line or more per read.
#pragma once

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/encode_rle_to_ccitt_bw.h"
#include "imaging/core/node.h"

// What the three nodes share: the input, the header and the read cycle.
template <class Line> class RstEncodeCCITTNode : public RstProcess, public Line {
public:
    void header(RstHeader& h) const override;
    bool initiate() override;
    int read(uint8_t* out) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return int(this->max_code_bytes()); }
    int read_line(uint8_t* buffer) override { return input_reader()->read(buffer); }

protected:
    template <class Option>
    RstEncodeCCITTNode(RstRoot* input, const RstHeader& h, const Option& option)
        : RstProcess(input), Line(h.width, uint32_t(h.height > 0 ? h.height : 0), option) {}
    int encoding_form() const;
};

class RstEncodeMH : public RstEncodeCCITTNode<RstEncodeMHLine> {
public:
    // Null after a report: -2 no input, -3 an input that is not a 1-bit
    // reversed-gray raster of packed or run-length lines.
    static RstEncodeMH* create(RstRoot* input, const RstMHOption* option = nullptr);

private:
    using RstEncodeCCITTNode::RstEncodeCCITTNode;
    friend struct RstEncodeCCITTMaker;
};

class RstEncodeMR : public RstEncodeCCITTNode<RstEncodeMRLine> {
public:
    static RstEncodeMR* create(RstRoot* input, const RstMROption* option = nullptr);

private:
    using RstEncodeCCITTNode::RstEncodeCCITTNode;
    friend struct RstEncodeCCITTMaker;
};

class RstEncodeMMR : public RstEncodeCCITTNode<RstEncodeMMRLine> {
public:
    static RstEncodeMMR* create(RstRoot* input, const RstMMROption* option = nullptr);

private:
    using RstEncodeCCITTNode::RstEncodeCCITTNode;
    friend struct RstEncodeCCITTMaker;
};
