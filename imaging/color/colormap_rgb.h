// Palette entries as 8-bit colour components, for the writers whose formats
// store 8-bit palettes (BMP, PDF).
#pragma once

#include "imaging/core/header.h"

// Component `j` of palette entry `k` as an 8-bit value: the value itself, the
// high byte of a 16-bit value, a narrower value scaled to 0..255.
int rst_colormap_component8(const RstColormap& map, int k, int j);
