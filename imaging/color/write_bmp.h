// Writes a raster as a BMP file: gray (L* included), gray-reverse and RGB
// rasters of one 1, 4 or 8-bit sample, or of three 8-bit samples.
#pragma once

#include <cstdint>

class OutputStorage;
class RstRoot;
class RstWrite;

class RstWriteBMP {
public:
    // Writes the headers and palette at once; the returned writer lays down
    // the rows as it is driven. Null after a report. Run-length BMP files are
    // not written: a non-zero `run_length` fails.
    static RstWrite* create(RstRoot* input, OutputStorage* storage, uint32_t x_dpi, uint32_t y_dpi,
                            int run_length);
};
