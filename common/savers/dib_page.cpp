#include "common/savers/dib_page.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t i32(const uint8_t* p) {
    return int32_t(u32(p));
}
uint16_t u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

struct Rgb {
    uint8_t r, g, b;
};

// Palette entries are blue, green, red, reserved.
Rgb entry(const uint8_t* palette, uint32_t i) {
    return {palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]};
}

int luma(Rgb c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

bool fail(std::string& error, const char* why) {
    error = why;
    return false;
}

} // namespace

bool PrepareDibPage(uint8_t* block, size_t size, DibPage& page, std::string& error) {
    page = DibPage{};
    if (!block || size < 40) {
        return fail(error, "the image block is smaller than a bitmap header");
    }
    uint32_t header_size = u32(block);
    int32_t width = i32(block + 4);
    int32_t height = i32(block + 8);
    uint16_t bit_count = u16(block + 14);
    uint32_t compression = u32(block + 16);
    uint32_t colors_used = u32(block + 32);
    if (header_size < 40 || header_size > size) {
        return fail(error, "the bitmap header size is not valid");
    }
    if (compression != 0) {
        return fail(error, "only uncompressed bitmaps are taken");
    }
    if (bit_count != 1 && bit_count != 8 && bit_count != 24) {
        return fail(error, "only 1, 8 and 24 bits per pixel are taken");
    }
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return fail(error, "the bitmap has no pixels");
    }
    bool top_down = height < 0;
    int64_t rows = top_down ? -int64_t(height) : height;

    uint64_t palette_entries = colors_used;
    if (bit_count <= 8) {
        uint64_t full = uint64_t(1) << bit_count;
        if (palette_entries == 0) {
            palette_entries = full;
        }
        if (palette_entries > full) {
            return fail(error, "the palette is larger than the depth allows");
        }
    } else if (palette_entries > 256) {
        return fail(error, "the palette is not valid");
    }
    uint64_t palette_offset = header_size;
    uint64_t pixel_offset = palette_offset + palette_entries * 4;
    uint64_t stride = ((uint64_t(width) * bit_count + 31) / 32) * 4;
    if (pixel_offset > size || stride == 0 || (size - pixel_offset) / stride < uint64_t(rows)) {
        return fail(error, "the bitmap's rows do not fit in the image block");
    }
    if (rows > INT32_MAX || stride > SIZE_MAX / 2) {
        return fail(error, "the bitmap is too large");
    }

    uint8_t* pixels = block + pixel_offset;
    const uint8_t* palette = block + palette_offset;
    page.width = width;
    page.height = int32_t(rows);
    page.x_pels_per_metre = i32(block + 24);
    page.y_pels_per_metre = i32(block + 28);
    page.stride = size_t(stride);
    size_t row_bytes = (size_t(width) * bit_count + 7) / 8;

    page.bottom_up = !top_down;
    page.rows = pixels;

    if (bit_count == 24) {
        page.bits = 8;
        page.samples = 3;
        page.rgb = true;
        page.bgr = true;
        return true;
    }

    if (bit_count == 1) {
        page.bits = 1;
        page.samples = 1;
        // Pixel value v shows palette entry v; a missing second entry is taken
        // as the opposite of the first.
        int light0 = luma(entry(palette, 0));
        int light1 = palette_entries > 1 ? luma(entry(palette, 1)) : 255 - light0;
        if (light0 > light1) {
            for (int64_t y = 0; y < rows; ++y) {
                uint8_t* p = pixels + y * stride;
                for (size_t i = 0; i < row_bytes; ++i) {
                    p[i] = uint8_t(~p[i]);
                }
            }
        }
        return true;
    }

    // 8 bits: a gray palette maps each index to its level in place; colours
    // need three samples per pixel and so a buffer of their own.
    bool gray = true;
    bool identity = true;
    uint8_t level[256];
    Rgb colour[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // Indices past the palette show its last entry rather than stray bytes.
        colour[i] = entry(palette, std::min<uint32_t>(i, uint32_t(palette_entries) - 1));
        level[i] = colour[i].g;
        if (colour[i].r != colour[i].g || colour[i].g != colour[i].b) {
            gray = false;
        }
        if (level[i] != i) {
            identity = false;
        }
    }
    if (gray) {
        page.bits = 8;
        page.samples = 1;
        if (!identity) {
            for (int64_t y = 0; y < rows; ++y) {
                uint8_t* p = pixels + y * stride;
                for (int32_t x = 0; x < width; ++x) {
                    p[x] = level[p[x]];
                }
            }
        }
        return true;
    }
    page.bits = 8;
    page.samples = 3;
    page.rgb = true;
    page.stride = size_t(width) * 3;
    page.converted.resize(page.stride * size_t(rows));
    for (int64_t y = 0; y < rows; ++y) {
        const uint8_t* in = DibPageRow(page, int32_t(y));
        uint8_t* out = page.converted.data() + y * page.stride;
        for (int32_t x = 0; x < width; ++x) {
            Rgb c = colour[in[x]];
            out[3 * x] = c.r;
            out[3 * x + 1] = c.g;
            out[3 * x + 2] = c.b;
        }
    }
    page.rows = page.converted.data();
    page.bottom_up = false;
    return true;
}
