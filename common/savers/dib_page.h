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
    // Top row first, `stride` bytes apart; points into the DIB block or into
    // `converted` when the page had to be expanded.
    const uint8_t* rows = nullptr;
    size_t stride = 0;
    int32_t x_pels_per_metre = 0;
    int32_t y_pels_per_metre = 0;
    std::vector<uint8_t> converted;
};

// Checks the DIB in `block` (of `size` bytes) and turns it, mostly in place,
// into top-down rows in the writers' conventions: 24-bit BGR becomes RGB,
// bottom-up rows are turned over, a 1-bit page whose entry 0 is the lighter
// one is inverted (gray bilevel is black at 0), an 8-bit page with a gray
// palette is mapped through it and one with colours is expanded to RGB.
// Takes BI_RGB with 1, 8 or 24 bits and headers of 40 bytes or more; anything
// else is refused with a reason in `error`.
bool PrepareDibPage(uint8_t* block, size_t size, DibPage& page, std::string& error);
