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

// Where the header, the palette and the rows lie in the block.
struct DibLayout {
    int32_t width = 0;
    int64_t rows = 0;
    bool top_down = false;
    uint16_t bit_count = 0;
    uint64_t palette_entries = 0;
    uint64_t palette_offset = 0;
    uint64_t pixel_offset = 0;
    uint64_t stride = 0;  // bytes from one row to the next
    size_t row_bytes = 0; // bytes of pixels in a row, the padding left out
};

// Reads the header and checks every size and offset it gives against the
// block before anything else is read.
bool ReadLayout(const uint8_t* block, size_t size, DibLayout& l, std::string& error) {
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
    l.top_down = height < 0;
    l.rows = l.top_down ? -int64_t(height) : height;

    l.palette_entries = colors_used;
    if (bit_count <= 8) {
        uint64_t full = uint64_t(1) << bit_count;
        if (l.palette_entries == 0) {
            l.palette_entries = full;
        }
        if (l.palette_entries > full) {
            return fail(error, "the palette is larger than the depth allows");
        }
    } else if (l.palette_entries > 256) {
        return fail(error, "the palette is not valid");
    }
    l.palette_offset = header_size;
    l.pixel_offset = l.palette_offset + l.palette_entries * 4;
    l.stride = ((uint64_t(width) * bit_count + 31) / 32) * 4;
    if (l.pixel_offset > size || l.stride == 0 ||
        (size - l.pixel_offset) / l.stride < uint64_t(l.rows)) {
        return fail(error, "the bitmap's rows do not fit in the image block");
    }
    if (l.rows > INT32_MAX || l.stride > SIZE_MAX / 2) {
        return fail(error, "the bitmap is too large");
    }
    l.width = width;
    l.bit_count = bit_count;
    l.row_bytes = (size_t(width) * bit_count + 7) / 8;
    return true;
}

// Gray bilevel is black at 0: a page whose entry 0 is the lighter one is
// inverted in place.
void PrepareBilevel(const DibLayout& l, const uint8_t* palette, uint8_t* pixels) {
    // Pixel value v shows palette entry v; a missing second entry is taken
    // as the opposite of the first.
    int light0 = luma(entry(palette, 0));
    int light1 = l.palette_entries > 1 ? luma(entry(palette, 1)) : 255 - light0;
    if (light0 <= light1) {
        return;
    }
    for (int64_t y = 0; y < l.rows; ++y) {
        uint8_t* p = pixels + y * l.stride;
        for (size_t i = 0; i < l.row_bytes; ++i) {
            p[i] = uint8_t(~p[i]);
        }
    }
}

// Colours need three samples per pixel and so rows of their own: top-down
// RGB, each source row read where the block holds it.
void ExpandColours(const DibLayout& l, const uint8_t* pixels, const Rgb (&colour)[256],
                   DibPage& page) {
    page.bits = 8;
    page.samples = 3;
    page.rgb = true;
    const size_t out_stride = size_t(l.width) * 3;
    page.converted.resize(out_stride * size_t(l.rows));
    for (int64_t y = 0; y < l.rows; ++y) {
        const int64_t stored = l.top_down ? y : l.rows - 1 - y;
        const uint8_t* in = pixels + stored * l.stride;
        uint8_t* out = page.converted.data() + y * out_stride;
        for (int32_t x = 0; x < l.width; ++x) {
            Rgb c = colour[in[x]];
            out[3 * x] = c.r;
            out[3 * x + 1] = c.g;
            out[3 * x + 2] = c.b;
        }
    }
    page.rows = page.converted.data();
    page.stride = out_stride;
    page.bottom_up = false;
}

// 8 bits: a gray palette maps each index to its level in place; colours
// are expanded.
void PrepareEightBits(const DibLayout& l, const uint8_t* palette, uint8_t* pixels, DibPage& page) {
    bool gray = true;
    bool identity = true;
    uint8_t level[256];
    Rgb colour[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // Indices past the palette show its last entry rather than stray bytes.
        colour[i] = entry(palette, std::min<uint32_t>(i, uint32_t(l.palette_entries) - 1));
        level[i] = colour[i].g;
        if (colour[i].r != colour[i].g || colour[i].g != colour[i].b) {
            gray = false;
        }
        if (level[i] != i) {
            identity = false;
        }
    }
    if (!gray) {
        ExpandColours(l, pixels, colour, page);
        return;
    }
    page.bits = 8;
    page.samples = 1;
    if (identity) {
        return;
    }
    for (int64_t y = 0; y < l.rows; ++y) {
        uint8_t* p = pixels + y * l.stride;
        for (int32_t x = 0; x < l.width; ++x) {
            p[x] = level[p[x]];
        }
    }
}

} // namespace

bool PrepareDibPage(uint8_t* block, size_t size, DibPage& page, std::string& error) {
    page = DibPage{};
    DibLayout l;
    if (!ReadLayout(block, size, l, error)) {
        return false;
    }
    uint8_t* pixels = block + l.pixel_offset;
    const uint8_t* palette = block + l.palette_offset;
    page.width = l.width;
    page.height = int32_t(l.rows);
    page.x_pels_per_metre = i32(block + 24);
    page.y_pels_per_metre = i32(block + 28);
    page.stride = size_t(l.stride);
    page.bottom_up = !l.top_down;
    page.rows = pixels;

    if (l.bit_count == 24) {
        page.bits = 8;
        page.samples = 3;
        page.rgb = true;
        page.bgr = true;
    } else if (l.bit_count == 1) {
        page.bits = 1;
        page.samples = 1;
        PrepareBilevel(l, palette, pixels);
    } else {
        PrepareEightBits(l, palette, pixels, page);
    }
    return true;
}
