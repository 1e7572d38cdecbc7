/*
 * Thins the ink runs of an 8-bit mask through a sliding window of 5 by 5 pixels. decide judges a
 * pixel from two neighbours on either side and a carried state, so it must be called in ascending
 * order along a line. read applies it along the row; with both directions, columns then applies it
 * down each column and keeps what both passes kept. The column states span lines, so skip has to
 * move them on and reset has to clear them.
 */
#include "imaging/mrc/shrink_mask.h"

#include <cstring>
#include <new>

#include "imaging/core/status.h"
#include "imaging/mrc/mask_node_create.h"

namespace {

const uint8_t kZero = 0;

bool binary(uint8_t v) {
    return v == 0 || v == 255;
}

// Whether the 8 bytes at p are all 0: paper, where every decision gives 0
// and clears its state, whatever the neighbours hold.
bool paper8(const uint8_t* p) {
    // Copied rather than cast, since p may have any alignment.
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v == 0;
}

} // namespace

RstShrinkMask::RstShrinkMask(RstRoot* input, bool both)
    : RstFilter<1>(input, RstFilterWindow{5, 5, 2, 2}, &kZero), both_(both) {}

RstShrinkMask* RstShrinkMask::create(RstRoot* input, bool both_directions) {
    return rst_create_over_mask(input, "RstShrinkMask::create()", [&] {
        return new (std::nothrow) RstShrinkMask(input, both_directions);
    });
}

bool RstShrinkMask::initiate() {
    if (!RstFilter<1>::initiate()) {
        return false;
    }
    if (both_) {
        column_states_.reset(new (std::nothrow) uint8_t[width_ > 0 ? width_ : 1]());
        if (!column_states_) {
            rst_report(RST_E_NOMEM, "RstShrinkMask::initiate()");
            return false;
        }
    }
    return true;
}

// s is set at the second pixel of a run of four or more and says that none of it has been kept
// yet. In a run of 4 the third pixel sees the end at w4 with s set and is kept. In a run of 5 the
// third is kept and clears s, so the fourth gives 0.
uint8_t RstShrinkMask::decide(uint8_t w0, uint8_t w1, uint8_t c, uint8_t w3, uint8_t w4,
                              uint8_t& s) {
    if (c == 0) {
        s = 0;
        return 0;
    }
    if (c != 255) {
        s = 0;
        return c;
    }
    // Beside a grey neighbour the extent of the run is unclear, so the ink stays.
    if (!binary(w0) || !binary(w1) || !binary(w3)) {
        return 255;
    }
    if (w0 != w1) {
        if (w0 == 255) { // 255, 0: a run starting after a gap of one
            return w3 == 255 ? 0 : 255;
        }
        // 0, 255: the second pixel of a run
        if (w3 == 0 || !binary(w4)) {
            return 255;
        }
        if (w4 == 255) {
            s = 1;
            return 0;
        }
        return 255;
    }
    if (w0 == 0) { // 0, 0: the first pixel of a run
        return w3 == 255 ? 0 : 255;
    }
    // 255, 255: inside a run
    if (w3 == 0) {
        return 0;
    }
    if (!binary(w4)) {
        return 255;
    }
    if (w4 == 255) {
        s = 0;
        return 255;
    }
    if (s == 1) {
        s = 0;
        return 255;
    }
    return 0;
}

void RstShrinkMask::columns(uint8_t* out) {
    uint8_t* const* r = rows();
    uint8_t* states = column_states_.get();
    for (uint32_t x = 0; x < width_;) {
        // The window rows start two pixels left of the page, so the centre for x is at x + 2. The
        // last pixels, fewer than 8, go one by one.
        if (x + 8 <= width_ && paper8(r[2] + x + 2)) {
            std::memset(states + x, 0, 8);
            if (out) {
                std::memset(out + x, 0, 8);
            }
            x += 8;
            continue;
        }
        const uint32_t at = x + 2;
        const uint8_t v = decide(r[0][at], r[1][at], r[2][at], r[3][at], r[4][at], states[x]);
        if (out) {
            // Grey values that decide passes through end as 0 here; only 255 from both passes
            // survives.
            out[x] = out[x] == 255 && v == 255 ? 255 : 0;
        }
        ++x;
    }
}

int RstShrinkMask::read(uint8_t* line) {
    if (delivered_ >= height_ || !advance()) {
        return 0;
    }
    const uint8_t* c = rows()[2];
    uint8_t s = 0;
    for (uint32_t x = 0; x < width_;) {
        if (x + 8 <= width_ && paper8(c + x + 2)) {
            std::memset(line + x, 0, 8);
            s = 0;
            x += 8;
            continue;
        }
        line[x] = decide(c[x], c[x + 1], c[x + 2], c[x + 3], c[x + 4], s);
        ++x;
    }
    if (both_) {
        // Must follow the row pass, because it combines its verdicts with what line already holds.
        columns(line);
    }
    ++delivered_;
    return int(width_);
}

uint32_t RstShrinkMask::skip(uint32_t n) {
    uint32_t done = 0;
    while (done < n && delivered_ < height_ && advance()) {
        if (both_) {
            columns(nullptr);
        }
        ++delivered_;
        ++done;
    }
    return done;
}

void RstShrinkMask::reset() {
    RstFilter<1>::reset();
    if (column_states_) {
        std::memset(column_states_.get(), 0, width_ > 0 ? width_ : 1);
    }
}
