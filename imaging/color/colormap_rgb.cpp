/*
 * Finds one palette component in the packed values and brings it to eight bits according to its
 * width.
 */
#include "imaging/color/colormap_rgb.h"

#include <cstdint>

int rst_colormap_component8(const RstColormap& map, int k, int j) {
    const int bits = map.bits();
    // Entries are stored component after component; k and j must lie inside the map, as nothing is
    // checked here.
    const int64_t index = int64_t(k) * map.components() + j;
    const uint8_t* v = map.values();
    switch (bits) {
    case 8:
        return v[index];
    case 16:
        // Words of a colormap are stored least significant byte first.
        return v[2 * index + 1];
    default:
        break;
    }
    if (bits > 0 && bits < 8) {
        const int64_t bit = index * bits;
        int value = 0;
        for (int b = 0; b < bits; ++b) {
            const int64_t at = bit + b;
            value = (value << 1) | ((v[at >> 3] >> (7 - (at & 7))) & 1);
        }
        // Maps the largest narrow value to 255: a 4-bit 9 gives 9 * 255 / 15 = 153.
        return value * 255 / ((1 << bits) - 1);
    }
    if (bits > 8) {
        // Any other wide component: its most significant byte.
        const int64_t bit = index * bits;
        int value = 0;
        for (int b = 0; b < 8; ++b) {
            const int64_t at = bit + b;
            value = (value << 1) | ((v[at >> 3] >> (7 - (at & 7))) & 1);
        }
        return value;
    }
    return 0;
}
