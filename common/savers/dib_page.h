// A scanned page as the data source hands it over: a packed DIB in global
// memory. The block comes from outside the program, so nothing in it is
// trusted: every offset and size is checked against the block before a byte
// is read, and only the shapes the savers can write are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DibPage {
    int32_t width = 0;
    int32_t height = 0; // rows, always positive
    int bits = 0;       // bits per sample: 1 or 8
    int samples = 0;    // 1 (gray) or 3 (RGB)
    bool rgb = false;
    // Three samples stored blue, green, red, as a DIB holds them.
    bool bgr = false;
    // The rows, `stride` bytes apart, as they lie: the bottom row first when
    // `bottom_up`, else the top row first. Points into the DIB block, or
    // into `converted` when the page had to be expanded.
    const uint8_t* rows = nullptr;
    bool bottom_up = false;
    size_t stride = 0;
    int32_t x_pels_per_metre = 0;
    int32_t y_pels_per_metre = 0;
    std::vector<uint8_t> converted;
};

// Checks the DIB in `block` (of `size` bytes) and describes its rows where
// and as they lie: 24-bit pixels stay BGR and bottom-up rows stay bottom-up
// (the readers over the page take both as they come, so a page is never
// turned over or swapped in memory). Only what the savers cannot read as it
// lies is changed: a 1-bit page whose entry 0 is the lighter one is inverted
// (gray bilevel is black at 0), an 8-bit page with a gray palette other than
// the plain ramp is mapped through it in place, and one with colours is
// expanded into top-down RGB rows of its own.
// Takes BI_RGB with 1, 8 or 24 bits and headers of 40 bytes or more; anything
// else is refused with a reason in `error`.
bool PrepareDibPage(uint8_t* block, size_t size, DibPage& page, std::string& error);

// Row `y` of the image counted from its top.
inline const uint8_t* DibPageRow(const DibPage& page, int32_t y) {
    const int32_t stored = page.bottom_up ? page.height - 1 - y : y;
    return page.rows + size_t(stored) * page.stride;
}
