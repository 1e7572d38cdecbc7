// Height scaling by line selection: whole input lines are repeated or
// dropped, never mixed, so raw and run-length lines both pass.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/geometry/scale.h"

class RstScaleHeight0D : public RstScaleHeight {
public:
    // origin 0 samples each output cell at its centre, another value at its
    // top edge. A larger height repeats lines, a smaller one drops lines.
    static RstRoot* create(RstRoot* input, uint32_t height, int32_t origin);

    // Advances the output without touching the input.
    uint32_t skip(uint32_t n) override;

protected:
    RstScaleHeight0D(RstRoot* input, uint32_t height, int32_t origin);
    void restart() override;
    template <class Pass>
    static RstRoot* create_pass(RstRoot* input, uint32_t height, int32_t origin, bool enlarge,
                                const char* where);

    int32_t origin_;
};

class RstScaleHeight0DE : public RstScaleHeight0D {
public:
    static RstRoot* create(RstRoot* input, uint32_t height, int32_t origin);
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    friend class RstScaleHeight0D;
    using RstScaleHeight0D::RstScaleHeight0D;
    std::unique_ptr<uint8_t[]> cache_;
    int cached_length_ = 0;
};

class RstScaleHeight0DR : public RstScaleHeight0D {
public:
    static RstRoot* create(RstRoot* input, uint32_t height, int32_t origin);
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    friend class RstScaleHeight0D;
    using RstScaleHeight0D::RstScaleHeight0D;
};
