// Nearest-neighbour width pass for raw lines: every output pixel copies the
// input pixel under the centre of its cell, so masks and palette indexes
// stay what they are.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/geometry/scale.h"

class RstScaleWidthNN : public RstScaleWidth {
public:
    // Chooses the member by bits and samples: 1 bit 1 sample, 8 bits 1, 3 or 4.
    static RstRoot* create(RstRoot* input, int32_t width);

    bool initiate() override;
    // Input pixel of output pixel i (before the byte scaling of the 24- and
    // 32-bit members).
    static std::vector<uint32_t> index_table(uint32_t input_width, int32_t width);

protected:
    RstScaleWidthNN(RstRoot* input, int32_t width, uint32_t bytes_per_pixel);
    template <class Member>
    static RstRoot* create_member(RstRoot* input, int32_t width, const char* where, int bits,
                                  int samples);
    bool fill_line();

    int32_t width_;
    uint32_t bytes_per_pixel_; // 0 for 1-bit lines
    std::vector<uint32_t> index_;
    std::unique_ptr<uint8_t[]> line_;
};

class RstScaleWidthNN1 : public RstScaleWidthNN {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthNN;
    RstScaleWidthNN1(RstRoot* input, int32_t width) : RstScaleWidthNN(input, width, 0) {}
};

class RstScaleWidthNN8 : public RstScaleWidthNN {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthNN;
    RstScaleWidthNN8(RstRoot* input, int32_t width) : RstScaleWidthNN(input, width, 1) {}
};

class RstScaleWidthNN24 : public RstScaleWidthNN {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthNN;
    RstScaleWidthNN24(RstRoot* input, int32_t width) : RstScaleWidthNN(input, width, 3) {}
};

class RstScaleWidthNN32 : public RstScaleWidthNN {
public:
    static RstRoot* create(RstRoot* input, int32_t width);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthNN;
    RstScaleWidthNN32(RstRoot* input, int32_t width) : RstScaleWidthNN(input, width, 4) {}
};
