// Full-resolution YCbCr (or Lab) lines from uncompressed TIFF strips whose
// chroma is subsampled: each data unit holds the luma samples of a small
// block and one pair of chroma samples, which every pixel of the block
// repeats (no interpolation).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

class RstUpsampleChroma : public RstProcess {
public:
    // The input delivers the strip's stored bytes (its lines are taken as one
    // byte stream) under an 8-bit, 3-sample, raw header without colormap.
    // Sampling 0x11101110 returns the input itself; 0x12201110, 0x12201220 and
    // 0x14401110 give the 4:2:2, 4:2:0 and 4:1:1 nodes. No input or another
    // code -2, another input -3.
    static RstRoot* create(RstRoot* input, uint32_t sampling);

    using RstRoot::end;
    void header(RstHeader& header) const override { input()->header(header); }
    bool initiate() override;
    // Starts again at the first data unit.
    void reset() override;
    int line_bytes() const override { return output_bytes_; }

protected:
    explicit RstUpsampleChroma(RstRoot* input);
    // Checks shared by every create; false after reporting with `where`.
    static bool check(RstRoot* input, const char* where);
    // The next stored byte; 255 once the input has no more (the first such
    // byte reports warning 3).
    uint8_t next_byte();
    // Decodes one row of units of `lw` luma samples across and `lh` down
    // into `rows` (lh lines of output_bytes_).
    void decode_units(uint8_t* const* rows, int lw, int lh);
    bool line_left();

    int output_bytes_ = 0;
    int row_index_ = 0;
    int width_ = 0;
    int height_ = 0;
    int delivered_ = 0;
    bool warned_ = false;
    std::vector<uint8_t> chunk_;
    int chunk_fill_ = 0;
    int chunk_position_ = 0;
};

class RstUpsampleChroma422 : public RstUpsampleChroma {
public:
    static RstRoot* create(RstRoot* input);
    int read(uint8_t* line) override;

private:
    using RstUpsampleChroma::RstUpsampleChroma;
};

class RstUpsampleChroma411 : public RstUpsampleChroma {
public:
    static RstRoot* create(RstRoot* input);
    int read(uint8_t* line) override;

private:
    using RstUpsampleChroma::RstUpsampleChroma;
};

class RstUpsampleChroma420 : public RstUpsampleChroma {
public:
    static RstRoot* create(RstRoot* input);
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    using RstUpsampleChroma::RstUpsampleChroma;
    std::vector<uint8_t> rows_[2];
};
