// Helpers of the BMP tests: writing a page into memory and reading fields.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/color/tests/color_test_support.h"

class OutputStorage;

// Writes the page (consumed) as a BMP into memory and returns the file's
// bytes; empty when the writer could not be made.
std::vector<uint8_t> write_bmp_bytes(RstRoot* page, uint32_t x_dpi, uint32_t y_dpi);

inline uint32_t bmp_u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
inline uint16_t bmp_u16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
inline void bmp_put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (8 * i));
    }
}
inline void bmp_put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Every byte of an output storage.
std::vector<uint8_t> storage_bytes(OutputStorage& storage);
