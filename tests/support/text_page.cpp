/*
 * Draws rows of random strokes into a packed one-bit page; the same size and seed give the same
 * page.
 */
#include "tests/support/text_page.h"

#include <cstddef>

namespace kv::test {

std::vector<uint8_t> make_bilevel_text_page(int width, int height, uint32_t seed) {
    const size_t row_bytes = size_t(width + 7) / 8;
    std::vector<uint8_t> page(row_bytes * size_t(height), 0);
    uint32_t s = seed;
    auto rnd = [&] { return s = s * 1103515245u + 12345, s >> 16; };
    for (int y = 300; y < height - 300; ++y) {
        // Rows repeat every 50: 33 with strokes (0 to 32), then 17 blank ones as the gap between
        // lines.
        int band = (y - 300) % 50;
        if (band > 32) {
            continue;
        }
        for (int x = 250; x < width - 250;) {
            int glyph = 18 + int(rnd() % 14);
            for (int i = 0; i < glyph; ++i) {
                if ((rnd() % 5) < 2 || i % 7 < 2) {
                    int px = x + i;
                    // Pixel 13 is bit 0x80 >> 5 = 0x04 of the row's byte 1.
                    page[size_t(y) * row_bytes + size_t(px / 8)] |= uint8_t(0x80 >> (px % 8));
                }
            }
            x += glyph + 6 + int(rnd() % 10);
        }
    }
    return page;
}

} // namespace kv::test
