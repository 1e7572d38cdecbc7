// Input tests for nodes that check several inputs at once. Both take their
// headers by value and report nothing.
#pragma once

#include "imaging/core/header.h"

// Exactly these bits per sample and samples per pixel, sample format 0, raw
// lines and no colormap; width, height and colour type are not examined.
bool rst_headers_match_for_filter(RstHeader header, int bits, int samples);
// The same width and the same height; nothing else is compared.
bool rst_headers_same_size(RstHeader a, RstHeader b);
