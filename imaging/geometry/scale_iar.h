// Integer-factor area reduction of 8-bit rasters: every output sample is the
// mean of `factor` input samples along one direction, halves rounded up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/geometry/scale.h"

class RstScaleWidthIAR : public RstScaleWidth {
public:
    // Chooses the member by samples per pixel (1, 3 or 4); factor 1 returns
    // the input before its header is examined.
    static RstRoot* create(RstRoot* input, uint32_t factor);

    bool initiate() override;
    uint32_t factor() const { return factor_; }

protected:
    RstScaleWidthIAR(RstRoot* input, uint32_t factor);
    template <class Member>
    static RstRoot* create_member(RstRoot* input, uint32_t factor, const char* where, int samples,
                                  bool refuse_colormap);
    template <unsigned Channels> int reduce(uint8_t* line);

    uint32_t factor_;
    std::unique_ptr<uint8_t[]> line_;
};

class RstScaleWidthIAR8 : public RstScaleWidthIAR {
public:
    static RstRoot* create(RstRoot* input, uint32_t factor);
    int read(uint8_t* line) override { return reduce<1>(line); }

private:
    friend class RstScaleWidthIAR;
    using RstScaleWidthIAR::RstScaleWidthIAR;
};

class RstScaleWidthIAR24 : public RstScaleWidthIAR {
public:
    static RstRoot* create(RstRoot* input, uint32_t factor);
    int read(uint8_t* line) override { return reduce<3>(line); }

private:
    friend class RstScaleWidthIAR;
    using RstScaleWidthIAR::RstScaleWidthIAR;
};

class RstScaleWidthIAR32 : public RstScaleWidthIAR {
public:
    static RstRoot* create(RstRoot* input, uint32_t factor);
    int read(uint8_t* line) override { return reduce<4>(line); }

private:
    friend class RstScaleWidthIAR;
    using RstScaleWidthIAR::RstScaleWidthIAR;
};

class RstScaleHeightIAR : public RstScaleHeight {
public:
    // Factor 1 returns the input before its header is examined.
    static RstRoot* create(RstRoot* input, uint32_t factor);
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t factor() const { return factor_; }

private:
    RstScaleHeightIAR(RstRoot* input, uint32_t factor);
    void restart() override {}

    std::vector<uint32_t> sums_;
    std::vector<uint16_t> narrow_sums_; // for factors up to 257
    uint32_t factor_;
};
