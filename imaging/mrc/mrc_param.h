// What a caller of the layer split chooses: the branch of the mask pipeline
// (white or coloured paper, by the parameter's dynamic type), the strip
// height it works in and the settings of the two image layers; and the
// record the coloured-paper text finder derives from them.
#pragma once

#include <cstdint>

class RstMRCParam {
public:
    RstMRCParam(uint32_t strip_height, int32_t fore_reduction, int32_t back_mode)
        : strip_height(strip_height), fore_reduction(fore_reduction), back_mode(back_mode) {}
    virtual ~RstMRCParam() = default;

    // Lines per strip of the mask pipeline; 0 is the whole page.
    uint32_t strip_height;
    // The foreground's reduction (RstMakeFore) and the background's mode
    // (RstMakeBack).
    int32_t fore_reduction;
    int32_t back_mode;
};

// Pages on white paper; the mask pipeline takes its white branch for every
// parameter that is not an RstMRCParamColorBG.
class RstMRCParamWhiteBG : public RstMRCParam {
public:
    using RstMRCParam::RstMRCParam;
};

// Pages on coloured or shaded paper.
class RstMRCParamColorBG : public RstMRCParam {
public:
    RstMRCParamColorBG(uint32_t strip_height, int32_t fore_reduction, int32_t back_mode,
                       uint32_t resolution, uint32_t overlap)
        : RstMRCParam(strip_height, fore_reduction, back_mode), resolution(resolution),
          overlap(overlap) {}

    // Dots per inch of the scan.
    uint32_t resolution;
    // Lines shared by neighbouring strips; 75 stands for the resolution's
    // default (RstYorveParam).
    uint32_t overlap;
};

// The coloured-paper text finder's settings for one page.
struct RstYorveParam {
    // Derives the window and the speck size from the resolution and applies
    // the overlap rule: 75 at a resolution other than 400 becomes window / 2.
    RstYorveParam(uint32_t resolution, uint32_t strip_height, uint32_t overlap,
                  uint8_t dark_threshold, int32_t contour_tolerance, int32_t contour_percent,
                  int32_t strip_mode, int32_t close_radius);

    uint32_t strip_height;
    uint32_t overlap;
    uint32_t resolution;
    // A pixel darker than its local mean by more than this is a dark mark.
    uint8_t dark_threshold;
    // The contour test of dependency removal: grey levels within the
    // tolerance of a component's mean, and the share of its contour (in
    // percent) above which it goes.
    int32_t contour_tolerance;
    int32_t contour_percent;
    // Which marks a strip keeps: 0 dark, 1 light, 2 both.
    int32_t strip_mode;
    // Radius of the closing that joins light and dark marks into components.
    int32_t close_radius;
    // Side of the local-mean window in pixels: 0.375 inch, odd at 300 and
    // 400 dpi.
    uint32_t window;
    // Components at most this wide and high are specks.
    uint32_t speck_size;
    // A pixel lighter than its local mean by more than this is a light mark.
    uint8_t bright_threshold = 20;
};
