// The parameters of one page of a Vmz document: the input's resolution, its
// place on the sheet (0.01 mm), scale (percent) and coding.
#pragma once

#include <cstdint>

class RstWriteVMZSRCParam {
public:
    static constexpr uint32_t kMaxMargin = 50000;

    RstWriteVMZSRCParam() = default;

    // Every value in its range, and neither axis enlarged by the 12.5 dpi
    // thumbnail: resolution × 100 / scale at least 12.5. A NaN fails.
    bool valid() const;

    float x_resolution = 200.0f;
    float y_resolution = 200.0f;
    int32_t page_width = 0; // 0: from the image
    int32_t page_height = 0;
    uint32_t rotation = 0; // 0, 90, 180 or 270
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    float x_scale = 100.0f; // 8 to 400
    float y_scale = 100.0f;
    int32_t bilevel_coding = 3; // 1 MH, 3 MMR
    uint32_t jpeg_quality = 75; // at most 100
};
