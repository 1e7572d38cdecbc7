// The horizontal predictor (Predictor 2) undone: each stored sample is its
// difference to the same sample of the pixel before, for 1-bit pixels an
// exclusive-or with the pixel before.
#pragma once

#include <cstdint>

#include "imaging/core/read_decorator.h"

class RstUndiffHorizontal {
public:
    // 1 bit with 1 sample, or 8 bits with 1, 3 or 4 samples, in raw lines;
    // no input -2, any other input -3.
    static RstRoot* create(RstRoot* input);
};

class RstUndiffHorizontal1x1 : public RstReadDecorator {
public:
    static RstRoot* create(RstRoot* input);
    // A short input line gives 0.
    int read(uint8_t* line) override;

private:
    using RstReadDecorator::RstReadDecorator;
    int line_size_ = 0;
    bool initiate() override;
};

template <int N> class RstUndiffHorizontal8xN : public RstReadDecorator {
public:
    static RstRoot* create(RstRoot* input);
    int read(uint8_t* line) override;

private:
    using RstReadDecorator::RstReadDecorator;
    int line_size_ = 0;
    bool initiate() override;
};

extern template class RstUndiffHorizontal8xN<1>;
extern template class RstUndiffHorizontal8xN<3>;
extern template class RstUndiffHorizontal8xN<4>;
