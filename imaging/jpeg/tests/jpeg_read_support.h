// Helpers of the JPEG reading tests: decoding bytes through the reader node
// and the colour layer's YCbCr-to-RGB row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/jpeg/jpeg_option.h"

namespace jpegread {

struct Decoded {
    int width = 0, height = 0, samples = 0;
    const RstColorType* color_type = nullptr;
    std::vector<uint8_t> pixels;
    bool made = false;   // a node was made
    int lines = 0;       // lines read before the first failure report
    int failure = 1;     // first failure code reported while reading (1: none)
};

// Decodes a whole stream. Reports are made quiet for the call.
Decoded decode(const std::vector<uint8_t>& bytes, const RstReadJPEG23Option* option = nullptr);
Decoded decode_with(const std::vector<uint8_t>& bytes, int scale, bool luminance_only);

// Interleaved YCbCr to RGB through the colour layer's row conversion.
std::vector<uint8_t> ycbcr_to_rgb(const std::vector<uint8_t>& ycc);
// Channel 0 of interleaved 3-sample pixels.
std::vector<uint8_t> channel0(const std::vector<uint8_t>& pixels);
// The largest absolute difference; -1 for unequal sizes.
int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

} // namespace jpegread
