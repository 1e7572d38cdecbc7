// Convolution kernels: a window of fixed-point weights (4096 is 1.0) and the
// window position the output pixel sits on.
#pragma once

#include <cstdint>

// The rectangle of input pixels a neighbourhood filter reads for one output
// pixel: output pixel (x, y) reads input pixels x - anchor_x ... x - anchor_x
// + width - 1 of lines y - anchor_y ... y - anchor_y + height - 1.
struct RstFilterWindow {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t anchor_x = 0;
    uint32_t anchor_y = 0;
};

// Weights row by row from the top window row, left to right. The kernel owns
// its coefficients; copies copy them. Share one through RstCountedPtr.
class RstKernel : public RstFilterWindow {
public:
    RstKernel() = default;
    RstKernel(const RstKernel& other);
    RstKernel& operator=(const RstKernel& other);
    ~RstKernel();

    // Null coefficients, an empty window or an anchor outside it: -2
    // "RstKernel::set()", the kernel unchanged. A window too large to hold:
    // -1 with the same text; the kernel then has its new size and no
    // coefficients.
    void set(uint32_t width, uint32_t height, uint32_t anchor_x, uint32_t anchor_y,
             const int32_t* coefficients);

    // Null for a kernel without coefficients.
    const int32_t* coefficients() const { return coefficients_; }
    int32_t at(uint32_t column, uint32_t row) const { return coefficients_[row * width + column]; }

private:
    int32_t* coefficients_ = nullptr;
};
