// A layer split for the MRC writer's tests: the mask is 1 where the page's
// lightness byte is at most 180, and the background and foreground images
// are the page itself, so that every layer is known byte for byte. The
// writer's own segmentation is not what these tests look at.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/color/pixel_not.h"
#include "imaging/color/select_channel.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/geometry/divide.h"
#include "imaging/geometry/scale.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/tiff/write_tiff_mrc.h"

inline std::vector<RstRoot*> lightness_split(int mode, RstRoot* input, uint32_t) {
    RstRoot* page = RstDivide::create(input, 4, 8);
    auto* divide = dynamic_cast<RstDivide*>(page);
    if (!divide) {
        return {};
    }
    // Mode 2's mask says L*, as the background split's does.
    const RstColorType* mask_type =
        mode == 2 ? rst_color_type_lstar() : rst_color_type_gray_reverse();
    RstRoot* mask = RstSelectChannel::create(divide->create_reader(), 0, mask_type);
    mask = mask ? RstConvertBits8To1Threshold::create(mask, 180) : nullptr;
    mask = mask ? RstPixelNot::create(mask) : nullptr;
    std::vector<RstRoot*> layers{mask};
    int images = mode == 0 ? 2 : 1;
    for (int i = 0; i < images; ++i) {
        layers.push_back(divide->create_reader());
    }
    divide->end(); // the readers keep it
    for (RstRoot* layer : layers) {
        if (!layer) {
            for (RstRoot* l : layers) {
                if (l) {
                    l->end();
                }
            }
            return {};
        }
    }
    return layers;
}

// Installs the split while it lives.
class ScopedLayerSplit {
public:
    explicit ScopedLayerSplit(RstTIFFMRCLayerSplit split = lightness_split)
        : before_(rst_tiff_set_mrc_layer_split(split)) {}
    ~ScopedLayerSplit() { rst_tiff_set_mrc_layer_split(before_); }
    ScopedLayerSplit(const ScopedLayerSplit&) = delete;
    ScopedLayerSplit& operator=(const ScopedLayerSplit&) = delete;

private:
    RstTIFFMRCLayerSplit before_;
};

// Every line a node delivers (it is ended).
inline std::vector<uint8_t> all_lines(RstRoot* node) {
    std::vector<uint8_t> out;
    RstNodePtr holder(node);
    auto* reader = dynamic_cast<RstRead*>(node);
    if (!reader) {
        return out;
    }
    RstHeader h(*node);
    std::vector<uint8_t> line(size_t(reader->line_bytes()) + 64);
    for (int y = 0; y < h.height; ++y) {
        int n = reader->read(line.data());
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), line.begin(), line.begin() + n);
    }
    return out;
}

// The ITU Lab lines the writer splits an 8-bit RGB page into.
inline std::vector<uint8_t> lab_of(const std::vector<uint8_t>& rgb, int width, int height) {
    RstRoot* reader = RstReadRawFromByteArray::create(
        rgb.data(), RstHeader(width, height, 8, 3, rst_color_type_rgb()), width * 3, false, false);
    return all_lines(RstTransformColorTo::create(reader, rst_color_type_itulab()));
}

// The mask the split gives of Lab lines: 1 where L is at most 180, rows
// packed.
inline std::vector<uint8_t> mask_of(const std::vector<uint8_t>& lab, int width, int height) {
    int row = (width + 7) / 8;
    std::vector<uint8_t> out(size_t(row) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (lab[(size_t(y) * width + x) * 3] <= 180) {
                out[size_t(y) * row + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return out;
}

// Rows [top, top + rows) of Lab lines scaled by nearest neighbour as the
// writer scales a stripe.
inline std::vector<uint8_t> scaled_stripe(const std::vector<uint8_t>& lab, int width, int top,
                                          int rows, int scaled_width, int scaled_rows) {
    RstRoot* reader = RstReadRawFromByteArray::create(
        lab.data() + size_t(top) * width * 3, RstHeader(width, rows, 8, 3, rst_color_type_itulab()),
        width * 3, false, false);
    if (scaled_width == width && scaled_rows == rows) {
        return all_lines(reader);
    }
    return all_lines(RstScaleNN::create(reader, scaled_width, uint32_t(scaled_rows)));
}
