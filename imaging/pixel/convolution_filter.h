// Convolution of 8-bit rasters with a fixed-point kernel: each output sample
// is the kernel-weighted sum of its window (correlation, the kernel as
// stored), brought back with +2048 and a 12-bit shift and clamped to a byte.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/pixel/filter.h"

template <int N> class RstConvolutionFilterN : public RstFilter<N> {
public:
    // An input of N 8-bit samples per pixel, raw lines, no colormap (-3);
    // null input or a kernel without coefficients -2; the 1x1 kernel 4096
    // returns the input itself. With `absolute` the output is the magnitude
    // of the weighted sum.
    static RstRoot* create(RstRoot* input, const RstKernel& kernel, bool absolute);

    bool initiate() override;
    int read(uint8_t* line) override;

private:
    RstConvolutionFilterN(RstRoot* input, const RstKernel& kernel, bool absolute)
        : RstFilter<N>(input, kernel), absolute_(absolute), kernel_(kernel) {}
    template <class Sum> void convolve(Sum* sums, uint8_t* line);

    bool absolute_;
    RstKernel kernel_;
    // Whether the largest possible sum fits 32 bits; wider kernels sum in 64.
    bool narrow_ = true;
    std::unique_ptr<int32_t[]> sums32_;
    std::unique_ptr<int64_t[]> sums64_;
};

struct RstConvolutionFilter {
    // Picks the filter by samples per pixel (1, 3 or 4; else -50); -3 for a
    // colormap or bits other than 8.
    static RstRoot* create(RstRoot* input, const RstKernel& kernel, bool absolute = false);
};

extern template class RstConvolutionFilterN<1>;
extern template class RstConvolutionFilterN<3>;
extern template class RstConvolutionFilterN<4>;
