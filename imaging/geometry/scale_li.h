// Linear-interpolation scaling of 8-bit rasters: every output sample is the
// weighted mean of the two nearest input samples along one direction, with
// the first and last pixel or line repeated past the edges.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/geometry/scale.h"

class RstScaleWidthLI : public RstScaleWidth {
public:
    // Chooses the member by samples per pixel (1, 3 or 4).
    static RstRoot* create(RstRoot* input, int32_t width);
    // Entry i: the position of output pixel i in 1/4096 units of a line with
    // one guard pixel on the left, its integer part as a byte offset.
    static bool make_table(uint32_t input_width, int32_t width, uint32_t bytes_per_pixel,
                           std::vector<int64_t>& table);

    bool initiate() override;

protected:
    RstScaleWidthLI(RstRoot* input, int32_t width, uint32_t bytes_per_pixel);
    template <class Member>
    static RstRoot* create_member(RstRoot* input, int32_t width, const char* where, int samples,
                                  bool refuse_colormap);
    // Reads a line between its guard pixels; false on a short line.
    bool fill_line();
    template <unsigned Channels> int interpolate(uint8_t* line) const;

    std::unique_ptr<uint8_t[]> line_;
    std::vector<uint32_t> offset_; // byte offset of the left member of the pair
    std::vector<uint32_t> weight_; // weight of the right member, 0 to 4095
    int32_t width_;
    uint32_t bytes_per_pixel_;
};

class RstScaleWidthLI8 : public RstScaleWidthLI {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthLI;
    RstScaleWidthLI8(RstRoot* input, int32_t width) : RstScaleWidthLI(input, width, 1) {}
};

class RstScaleWidthLI24 : public RstScaleWidthLI {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthLI;
    RstScaleWidthLI24(RstRoot* input, int32_t width) : RstScaleWidthLI(input, width, 3) {}
};

class RstScaleWidthLI32 : public RstScaleWidthLI {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthLI;
    RstScaleWidthLI32(RstRoot* input, int32_t width) : RstScaleWidthLI(input, width, 4) {}
};

class RstScaleHeightLI : public RstScaleHeight {
public:
    static RstRoot* create(RstRoot* input, uint32_t height);
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    using RstScaleHeight::RstScaleHeight;
    void restart() override;
    // Makes the lower buffer hold input line `line`, and the upper one line
    // - 1 when `pair` is set; false when the input ends first.
    bool load(uint64_t line, bool pair);

    std::unique_ptr<uint8_t[]> upper_;
    std::unique_ptr<uint8_t[]> lower_;
    int64_t upper_line_ = -1;
    int64_t lower_line_ = -1;
    bool started_ = false;
};
