/*
 * Widens the touching pixels of a mask by ORing five bands per output line. next() advances the
 * filter window and calls make_band() for the bands not yet held; read() then combines the five,
 * and skip() does the same work without output. Bands live in a ring of five indexed by centre
 * row, so lines must be taken in order.
 */
#include "imaging/mrc/expand_mask.h"

#include <cstring>
#include <new>

#include "imaging/core/status.h"
#include "imaging/mrc/mask_node_create.h"

namespace {
const uint8_t kZero = 0;
} // namespace

RstExpandMask::RstExpandMask(RstRoot* input)
    : RstFilter<1>(input, RstFilterWindow{5, 9, 2, 4}, &kZero) {}

RstExpandMask* RstExpandMask::create(RstRoot* input) {
    return rst_create_over_mask(input, "RstExpandMask::create()",
                                [&] { return new (std::nothrow) RstExpandMask(input); });
}

bool RstExpandMask::initiate() {
    if (!RstFilter<1>::initiate()) {
        return false;
    }
    // Two spare columns on each side let a square at the edge be written without clipping. The 25
    // lines are five bands of five.
    band_width_ = size_t(width_) + 4;
    try {
        bands_.assign(25 * band_width_, 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstExpandMask::initiate()");
        return false;
    }
    return true;
}

void RstExpandMask::make_band(int64_t c, int64_t y) {
    // Window row 4 holds line y; source row s sits at window row s - y + 4.
    uint8_t* const* w = rows();
    const int64_t centre = c - y + 4;
    for (int k = 0; k < 5; ++k) {
        std::memcpy(band_line(c, k), w[centre - 2 + k], band_width_);
    }
    // Neighbours are looked up in the window and not in the band, so squares already written do
    // not affect the test.
    const uint8_t* above = w[centre - 1];
    const uint8_t* row = w[centre];
    const uint8_t* below = w[centre + 1];
    for (uint32_t x = 0; x < width_; ++x) {
        const size_t at = size_t(x) + 2;
        if (row[at] != 255) {
            continue;
        }
        const bool touches = above[at - 1] == 255 || above[at] == 255 || above[at + 1] == 255 ||
                             row[at - 1] == 255 || row[at + 1] == 255 || below[at - 1] == 255 ||
                             below[at] == 255 || below[at + 1] == 255;
        // The 0 square also clears the lone pixel itself in this band; copies of its row in the
        // neighbouring bands can bring it back through the OR.
        const uint8_t v = touches ? 255 : 0;
        for (int k = 0; k < 5; ++k) {
            std::memset(band_line(c, k) + x, v, 5);
        }
    }
}

bool RstExpandMask::next() {
    if (delivered_ >= height_ || !advance()) {
        return false;
    }
    const int64_t y = delivered_;
    if (y == 0) {
        for (int64_t c = -2; c <= 2; ++c) {
            make_band(c, y);
        }
    } else {
        make_band(y + 2, y);
    }
    return true;
}

int RstExpandMask::read(uint8_t* line) {
    if (!next()) {
        return 0;
    }
    const int64_t y = delivered_;
    const uint8_t* b[5];
    for (int i = 0; i < 5; ++i) {
        const int64_t c = y - 2 + i;
        // Line y is row y - c + 2 of band c, so k runs from 4 down to 0; the 2 added skips the
        // left margin.
        b[i] = band_line(c, int(y - c + 2)) + 2;
    }
    for (uint32_t x = 0; x < width_; ++x) {
        const uint8_t v = b[0][x] | b[1][x] | b[2][x] | b[3][x] | b[4][x];
        line[x] = v == 255 ? 255 : 0;
    }
    ++delivered_;
    return int(width_);
}

uint32_t RstExpandMask::skip(uint32_t n) {
    uint32_t done = 0;
    // Skipped lines still need their bands, since later lines reuse them.
    while (done < n && next()) {
        ++delivered_;
        ++done;
    }
    return done;
}
