// The background layer of a two-layer page: every pixel under the widened
// mask is painted out with the mean of the paper around it, the image pixels
// of its window that the widened mask leaves (or, when it leaves none, that
// the plain mask leaves). A pixel whose window holds no paper under either
// mask takes the last mean of its line, or paper white (255, 128, 96) when
// there is none yet.
#pragma once

#include <cstdint>

#include "imaging/mrc/filter_mask_ref.h"

class RstGenerateBackFromMask : public RstFilterMaskRef {
public:
    // `image`: raw 8-bit, 3 samples, Lab; `widened` and `mask`: raw 8-bit, 1
    // sample of the image's size; `window` at most 256 square (the layer
    // maker passes {5, 5, 2, 2}). A null input or a window that is empty,
    // larger or not anchored inside -2, inputs not as required -3; text
    // "RstGenerateBackFromMask::create()".
    static RstGenerateBackFromMask* create(RstRoot* image, RstRoot* widened, RstRoot* mask,
                                           const RstFilterWindow& window);

    int read(uint8_t* line) override;

private:
    using RstFilterMaskRef::RstFilterMaskRef;
};
