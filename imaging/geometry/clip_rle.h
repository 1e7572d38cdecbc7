// Clipping of run-length rasters without expanding them: bilevel lines
// (form 15) and N-bit value lines (form 16). Rows go through RstClipHeight
// behind a form check; columns by rewriting every run relative to the first
// column.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/node.h"

class RstClipWidthRLECommon : public RstProcess {
public:
    void header(RstHeader& header) const override;
    bool initiate() override;
    uint32_t skip(uint32_t n) override { return n == 0 ? 0 : source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() const override { return out_bytes_; }
    // The longest output line for the clipped width.
    virtual int max_line_bytes() const = 0;

protected:
    RstClipWidthRLECommon(RstRoot* input, uint32_t x, uint32_t width);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Reads one input line; its byte count, 0 at the end.
    int read_input() { return source()->read(buffer_.get()); }

    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t x_;
    uint32_t last_; // last column kept, inside the input
    int out_bytes_ = 0;
    int input_line_bytes_ = 0;
};

class RstClipWidthRLE : public RstClipWidthRLECommon {
public:
    // Form 15 with 1 bit and 1 sample (else -3); null input, width 0 or x
    // past the raster -2.
    static RstRoot* create(RstRoot* input, uint32_t x, uint32_t width);
    // The walk stops at the end pair, at the bytes the input delivered or
    // past the last column; runs beyond the output's room end the output
    // with -3 "RstClipWidthRLE::read()".
    int read(uint8_t* line) override;
    int max_line_bytes() const override;

private:
    using RstClipWidthRLECommon::RstClipWidthRLECommon;
};

// T: the unsigned 8-, 16- or 32-bit value type the runs carry.
template <class T> class RstClipWidthRLEN : public RstClipWidthRLECommon {
public:
    // Form 16 with 1 sample (else -3); null input, width 0 or x past the
    // raster -2.
    static RstRoot* create(RstRoot* input, uint32_t x, uint32_t width);
    // As RstClipWidthRLE::read, with -3 "RstClipWidthRLEN::read()".
    int read(uint8_t* line) override;
    int max_line_bytes() const override;

private:
    using RstClipWidthRLECommon::RstClipWidthRLECommon;
};

struct RstClipHeightRLE {
    // Form 15 with 1 bit and 1 sample (else -3), then RstClipHeight.
    static RstRoot* create(RstRoot* input, uint32_t y, uint32_t height);
};

struct RstClipHeightRLEN {
    // Form 16 (else -3; null -2), then RstClipHeight.
    static RstRoot* create(RstRoot* input, uint32_t y, uint32_t height);
};

extern template class RstClipWidthRLEN<uint8_t>;
extern template class RstClipWidthRLEN<uint16_t>;
extern template class RstClipWidthRLEN<uint32_t>;
