// The pixels of a PNM file that scanimage wrote: its header gives the pixels
// of a line, and its raster holds the lines as the backend sent them, with
// any padding a backend put after a line's pixels (SANE allows it). Works for
// the unpadded lines of every other scan as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scanimage_page.h"

namespace kv::test {

struct ScanimageRaster {
    int width = 0;               // pixels a line
    int height = 0;              // lines
    int samples = 0;             // 1 (P5) or 3 (P6)
    int padding = 0;             // pixels of padding after each line's pixels
    std::vector<uint8_t> pixels; // every line's pixels, the padding dropped
};

// False when the file is not an 8-bit P5 or P6 raster of whole lines.
bool read_scanimage_raster(const std::string& path, ScanimageRaster* out);
// scanimage's raster of `page`, kept at `pnm`: "" or what went wrong.
std::string scan_raster(const ScanimagePage& page, const std::string& pnm, ScanimageRaster* out);

} // namespace kv::test
