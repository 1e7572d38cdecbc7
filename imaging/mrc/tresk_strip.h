// One strip of the page mask: the text marks, except inside ink regions that
// enclose a textured colour area (a photograph or a halftone), where they
// are taken out; regions of only flat colour keep their marks. Flat areas
// are the parts of a region away from edges and text, split into colour
// labels and judged by the variance of their smoothed colours.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/pixel/histogram.h"

struct RstTreskStrip {
    // `ilab`: 8 bits, 3 samples, L*a*b* with the lightness inverted;
    // `lightness`: its inverted lightness, 8 bits, 1 sample; `regions`:
    // 8 bits, 1 sample, 255 ink and 0 paper; `text`: the text marks, 1 bit,
    // 1 sample; all plain packed lines of one size (else -3), none null
    // (else -2); text "RstTreskStrip::create()". `white` dilates the result
    // by a 2 x 2 square (the white-paper branch). The result: a 1-bit packed
    // mask of the strip.
    static RstRoot* create(RstRoot* ilab, RstRoot* lightness, RstRoot* regions, RstRoot* text,
                           uint32_t resolution, bool white);

    // Per colour label (entry 0 unused), its lightness, a and b histograms:
    // flag 0 (solid) when their variances are below the three limits, else
    // 1 (textured). -1 "RstTreskStrip::judge_solid_clabel()" and false when
    // the flags cannot be sized.
    static bool judge_solid_clabel(const std::vector<std::vector<RstHistogramData*>*>& histograms,
                                   std::vector<uint8_t>& flags, const double limits[3]);
};
