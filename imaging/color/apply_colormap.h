// Palette expansion: every index of a palette image is replaced by the
// colormap entry it selects.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"

class RstApplyColormap : public RstProcess {
public:
    // The expanding node, the input itself when it has no colormap, or null
    // after a report. Indices and colormap components of 1, 8 or 16 bits.
    static RstRoot* create(RstRoot* input);

    explicit RstApplyColormap(RstRoot* input) : RstProcess(input) {}
    ~RstApplyColormap() override;

    using RstRoot::end;
    // The input's header with the colormap's bits and components and no colormap.
    void header(RstHeader& header) const override;
    void reset() override;

protected:
    uint8_t* line_buffer_ = nullptr;
    int input_line_bytes_ = 0;
};

// Indices of `In` bits, colormap components of `Out` bits (1, 8 or 16 each).
template <int In, int Out> class RstApplyColormapNBit : public RstApplyColormap {
public:
    static RstRoot* create(RstRoot* input);

    using RstApplyColormap::RstApplyColormap;
    bool initiate() override;
    int read(uint8_t* line) override;
    int line_bytes() const override;

private:
    int components_ = 0;
    int width_ = 0;
    uint32_t entries_ = 0;
    std::vector<uint32_t> table_;
};

extern template class RstApplyColormapNBit<1, 1>;
extern template class RstApplyColormapNBit<1, 8>;
extern template class RstApplyColormapNBit<1, 16>;
extern template class RstApplyColormapNBit<8, 1>;
extern template class RstApplyColormapNBit<8, 8>;
extern template class RstApplyColormapNBit<8, 16>;
extern template class RstApplyColormapNBit<16, 1>;
extern template class RstApplyColormapNBit<16, 8>;
extern template class RstApplyColormapNBit<16, 16>;
