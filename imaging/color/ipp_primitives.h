// Our own image primitives standing in for the vector primitive library the
// colour layer and the JPEG engine were written against: a once-per-process
// initialisation and the JPEG-domain conversion of planar YCbCr rows.
#pragma once

#include <cstdint>

// Runs the one-time set-up of the primitives (the conversion tables) the first
// time it is called; later calls do nothing. Always answers 1.
int rst_ipp_init_once();

// Converts one row of planar 8-bit Y, Cb, Cr into interleaved 8-bit R, G, B by
// the JFIF equations (R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr',
// B = Y + 1.772 Cb', Cb' = Cb - 128, Cr' = Cr - 128), each rounded to
// nearest with halves up and clipped to 0..255. The steps are those of a
// rectangle and unused for one row. Answers 1, or 0 for a bad argument.
int rst_ipp_ycbcr_to_rgb_row(const uint8_t* const planes[3], int src_step, uint8_t* dst,
                             int dst_step, int width);
