// Nearest-neighbour scaling of bilevel run-length lines without unpacking
// them: the width pass moves the run boundaries, the height pass repeats or
// drops whole lines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/geometry/scale.h"

class RstScaleWidthRLE : public RstScaleWidth {
public:
    bool initiate() override;

protected:
    RstScaleWidthRLE(RstRoot* input, int32_t width);

    // Reads the next input line into `runs_`, clipped to the input width;
    // false at the input's end.
    bool next_runs();

    std::unique_ptr<uint8_t[]> in_line_;
    // New width x 4096 / input width: input columns to output columns.
    uint64_t scale_ = 0;
    std::vector<int32_t> runs_;
    std::vector<int32_t> out_;
};

class RstScaleWidthRLENN : public RstScaleWidthRLE {
public:
    // The input width returns the input; a negative width mirrors the lines
    // (RstMirrorXRLE) and scales them to |width|.
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    using RstScaleWidthRLE::RstScaleWidthRLE;
};

struct RstScaleHeightRLENN {
    // The input height returns the input. Whole lines are selected as the
    // centre-sampling line selection does (RstScaleHeight0D with origin 0),
    // which serves run-length lines as they are.
    static RstRoot* create(RstRoot* input, uint32_t height);
};
