// Edge maps of one-channel rasters: the magnitude of the 3x3 Sobel gradient
// in one direction, saturated at 255. Two-level input is read as 0 and 255.
#pragma once

#include <cstdint>

#include "imaging/pixel/filter.h"

class RstSobelFilter3x3 : public RstFilter<1> {
public:
    // Direction 1 is the horizontal filter, any other the vertical one. The
    // input: 1 or 8 bits, one sample, sample format 0, raw lines, no
    // colormap (else -3); null -2.
    static RstRoot* create(RstRoot* input, uint8_t direction);

    int read(uint8_t* line) override;
    // The gradient at the centre of three samples of each window line (left,
    // centre, right), not yet saturated.
    virtual int gradient(const uint8_t* top, const uint8_t* middle,
                         const uint8_t* bottom) const = 0;

protected:
    explicit RstSobelFilter3x3(RstRoot* input) : RstFilter<1>(input, {3, 3, 1, 1}) {}
    // The checks and the node of the direct creates.
    template <class Filter> static RstRoot* create_filter(RstRoot* input, const char* where);
};

// Edges between the line above and the line below.
class RstSobelFilter3x3Horizontal : public RstSobelFilter3x3 {
public:
    static RstRoot* create(RstRoot* input);
    int gradient(const uint8_t* t, const uint8_t* m, const uint8_t* b) const override;

private:
    friend class RstSobelFilter3x3;
    explicit RstSobelFilter3x3Horizontal(RstRoot* input) : RstSobelFilter3x3(input) {}
};

// Edges between the left and the right column.
class RstSobelFilter3x3Vertical : public RstSobelFilter3x3 {
public:
    static RstRoot* create(RstRoot* input);
    int gradient(const uint8_t* t, const uint8_t* m, const uint8_t* b) const override;

private:
    friend class RstSobelFilter3x3;
    explicit RstSobelFilter3x3Vertical(RstRoot* input) : RstSobelFilter3x3(input) {}
};
