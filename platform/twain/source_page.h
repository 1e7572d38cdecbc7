// One scanned page as a data source's device side hands it to the source
// core: rows top-down in the order scanners deliver them (1 bit with 1 for
// black, 8-bit gray, or 24-bit RGB), each row `rowBytes` long (at least the
// bytes its pixels use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/twain/twain.h"

namespace kv::twain {

struct SourcePage {
    int width = 0;
    int height = 0;
    int bits = 0; // 1, 8 or 24
    size_t rowBytes = 0;
    std::vector<uint8_t> bytes;
    double xdpi = 300.0;
    double ydpi = 300.0;
};

// Bytes one row's pixels use.
size_t SourceRowBytes(int width, int bits);

// False when the page's size, depth or byte count do not agree.
bool SourcePageValid(const SourcePage& page);

// Dots per inch as TW_FIX32, rounded to the nearest 1/65536.
TW_FIX32 DpiToFix32(double dpi);

// The image information of the page.
TW_IMAGEINFO SourceImageInfo(const SourcePage& page);

// The page as a packed DIB in global memory (black at palette index 0, BGR
// pixels, rows bottom-up); null when memory is short.
HGLOBAL SourcePageToDib(const SourcePage& page);

} // namespace kv::twain
