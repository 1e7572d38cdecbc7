// Pixel-proportional scaling of 8-bit rasters: every pixel is a cell of
// area, and each output cell takes the area-weighted mean of the input cells
// it covers. Enlargement (PPE) mixes at most two input cells, reduction by a
// whole factor is the integer-factor area reduction, any other reduction
// (PPR) sums partial and whole cells.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/geometry/scale.h"

class RstCellMean;

class RstScaleWidthPP : public RstScaleWidth {
public:
    // Enlargement, exact reduction (integer factor) or other reduction.
    static RstRoot* create(RstRoot* input, int32_t width);

protected:
    RstScaleWidthPP(RstRoot* input, int32_t width);
    // Reads one line into the buffer; false on a short line.
    bool fill_line();
    bool allocate_line();

    int64_t step_; // signed: a negative width mirrors
    std::unique_ptr<uint8_t[]> line_;
};

class RstScaleWidthPPE : public RstScaleWidthPP {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    bool initiate() override;

protected:
    RstScaleWidthPPE(RstRoot* input, int32_t width, uint32_t bytes_per_pixel);
    template <class Member>
    static RstRoot* create_member(RstRoot* input, int32_t width, const char* where, int samples,
                                  bool refuse_colormap);
    template <unsigned Channels> int enlarge(uint8_t* line);

    uint32_t bytes_per_pixel_;
    std::vector<uint32_t> offset_; // first input pixel the cell touches, in bytes
    std::vector<uint32_t> weight_; // share of the cell on it, 4096 for all of it
};

class RstScaleWidthPPE8 : public RstScaleWidthPPE {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override { return enlarge<1>(line); }

private:
    friend class RstScaleWidthPPE;
    RstScaleWidthPPE8(RstRoot* input, int32_t width) : RstScaleWidthPPE(input, width, 1) {}
};

class RstScaleWidthPPE24 : public RstScaleWidthPPE {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override { return enlarge<3>(line); }

private:
    friend class RstScaleWidthPPE;
    RstScaleWidthPPE24(RstRoot* input, int32_t width) : RstScaleWidthPPE(input, width, 3) {}
};

class RstScaleWidthPPE32 : public RstScaleWidthPPE {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override { return enlarge<4>(line); }

private:
    friend class RstScaleWidthPPE;
    RstScaleWidthPPE32(RstRoot* input, int32_t width) : RstScaleWidthPPE(input, width, 4) {}
};

class RstScaleWidthPPR : public RstScaleWidthPP {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    // Two entries per output pixel: the coverage of the cell's first input
    // pixel (1 to 4096) and of its last, partial one (0 on a boundary).
    static bool make_table(uint32_t input_width, int32_t width, std::vector<uint32_t>& table);
    bool initiate() override;

protected:
    RstScaleWidthPPR(RstRoot* input, int32_t width, uint32_t bytes_per_pixel);
    template <class Member>
    static RstRoot* create_member(RstRoot* input, int32_t width, const char* where, int samples,
                                  bool refuse_colormap);
    template <unsigned Channels> int reduce(uint8_t* line);
    template <unsigned Channels, class Sum>
    int reduce_cells(const RstCellMean& mean, uint8_t* line);

    uint32_t bytes_per_pixel_;
    int64_t left_ = 0; // first cell, 1/4096 units
    int64_t right_ = 0;
    std::vector<uint32_t> coverage_;
    int32_t width_;
};

class RstScaleWidthPPR8 : public RstScaleWidthPPR {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override { return reduce<1>(line); }

private:
    friend class RstScaleWidthPPR;
    RstScaleWidthPPR8(RstRoot* input, int32_t width) : RstScaleWidthPPR(input, width, 1) {}
};

class RstScaleWidthPPR24 : public RstScaleWidthPPR {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override { return reduce<3>(line); }

private:
    friend class RstScaleWidthPPR;
    RstScaleWidthPPR24(RstRoot* input, int32_t width) : RstScaleWidthPPR(input, width, 3) {}
};

class RstScaleWidthPPR32 : public RstScaleWidthPPR {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override { return reduce<4>(line); }

private:
    friend class RstScaleWidthPPR;
    RstScaleWidthPPR32(RstRoot* input, int32_t width) : RstScaleWidthPPR(input, width, 4) {}
};

class RstScaleHeightPP : public RstScaleHeight {
public:
    // Enlargement, exact reduction (integer factor) or other reduction.
    static RstRoot* create(RstRoot* input, uint32_t height);
    bool initiate() override;

protected:
    using RstScaleHeight::RstScaleHeight;
    void restart() override;
    template <class Pass>
    static RstRoot* create_pass(RstRoot* input, uint32_t height, bool enlarge, const char* where);
    // Makes the buffer hold input line `line` (reads forward only).
    bool load(uint64_t line);

    std::unique_ptr<uint8_t[]> line_;
    int64_t held_ = -1; // input line in the buffer
    // Input line `held_`: where it lies in memory, or in line_.
    const uint8_t* in_ = nullptr;
};

class RstScaleHeightPPE : public RstScaleHeightPP {
public:
    static RstRoot* create(RstRoot* input, uint32_t height);
    int read(uint8_t* line) override;

private:
    friend class RstScaleHeightPP;
    using RstScaleHeightPP::RstScaleHeightPP;
};

class RstScaleHeightPPR : public RstScaleHeightPP {
public:
    static RstRoot* create(RstRoot* input, uint32_t height);
    int read(uint8_t* line) override;

private:
    friend class RstScaleHeightPP;
    using RstScaleHeightPP::RstScaleHeightPP;
    template <class Sum, class Whole>
    int reduce(std::vector<Sum>& sum_buffer, std::vector<Whole>& whole_buffer, uint8_t* line);

    // The cell's first line weighted (and flushed whole lines), and the lines
    // the cell covers whole; the 32/16-bit pair for cells short enough.
    std::vector<uint64_t> sums_;
    std::vector<uint32_t> whole_;
    std::vector<uint32_t> sums32_;
    std::vector<uint16_t> whole16_;
};
