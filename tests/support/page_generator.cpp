/*
 * Fills pixel buffers with synthetic pages computed from the arguments alone, so equal arguments
 * give equal bytes. The first two generators walk the pixels in row order with a linear
 * congruential sequence stepped once per pixel, and mix its noise with sine backgrounds and dark
 * strokes. The third builds one independent random field per channel, refining a small grid level
 * by level until it reaches single pixels. Samples are interleaved by component, and values
 * outside 0 to 255 are clipped before they are stored.
 */
#include "tests/support/page_generator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kv::test {

std::vector<uint8_t> make_page(int width, int height, int components, uint32_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * components);
    uint32_t s = seed * 2654435761u + 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // One step per pixel, not per component: the channels of a pixel share their noise,
            // and the noise depends on how many pixels came before. Changing the loop order or
            // adding a step changes the whole page.
            s = s * 1103515245u + 12345;
            // Three bits of the state give 0 to 7, so the noise runs from -3 to 4.
            int noise = static_cast<int>((s >> 16) & 7) - 3;
            // Vertical bars 3 pixels wide repeat every 51 columns, in the first 40 rows of every
            // 120; horizontal bars 2 rows high repeat every 62 rows.
            bool stroke = ((x / 3) % 17 == 0 && (y / 40) % 3 == 0) || ((y / 2) % 31 == 0);
            for (int c = 0; c < components; ++c) {
                double v =
                    128 + 90 * std::sin((x + 40 * c) * 0.013) * std::cos((y - 25 * c) * 0.009);
                // The lower right quarter loses its gradient but keeps the noise. The level falls
                // by 60 a channel: 230, 170, 110, 50, and -10 for a fifth, which the clipping
                // below turns into 0.
                if (x > width / 2 && y > height / 2) {
                    v = 230 - 60 * c;
                }
                // Strokes replace the background and take no noise, so their edges stay sharp.
                int iv = stroke ? 20 + 30 * c : static_cast<int>(v) + noise;
                px[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(iv < 0     ? 0
                                         : iv > 255 ? 255
                                                    : iv);
            }
        }
    }
    return px;
}

std::vector<uint8_t> make_letter_page(int width, int height, int components, int seed) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * components);
    uint32_t s = 12345u + static_cast<uint32_t>(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            s = s * 1103515245u + 12345;
            int noise = static_cast<int>((s >> 16) & 7) - 3;
            // Lines of text take 30 rows of every 48, in columns 400 pixels wide with equal gaps
            // between them. The remainder by 23 slants the strokes, and the seed slides them
            // sideways.
            bool text = (y % 48) < 30 && ((x * 7 + y * 3 + seed) % 23 < 6) && (x / 400) % 2 == 0;
            for (int c = 0; c < components; ++c) {
                double v = 200 + 50 * std::sin((x + 40 * c) * 0.004) * std::cos(y * 0.003);
                int iv = text ? 30 + 20 * c : static_cast<int>(v) + noise;
                px[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(iv < 0     ? 0
                                         : iv > 255 ? 255
                                                    : iv);
            }
        }
    }
    return px;
}

namespace {

// A value in [-1, 1) that depends on nothing but its arguments.
float lattice_noise(uint32_t x, uint32_t y, uint32_t salt) {
    // Unsigned arithmetic wraps by definition, so the hash is the same on every platform. Having
    // no running state, a point's value does not depend on the order of the calls.
    uint32_t h = x * 0x9E3779B1u + y * 0x85EBCA77u + salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The 24 bits kept fit a float exactly. The largest, 16777215, gives just under 1, so rounding
    // cannot reach 1.
    return float(h >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// One level of a field: its grid doubles the previous level's resolution.
struct FieldLevel {
    int width = 0, height = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[size_t(y) * size_t(width) + size_t(x)]; }
};

// The previous level's value halfway between its grid points (linear
// interpolation of the coarser grid at the finer one's points).
float finer(const FieldLevel& c, int x, int y) {
    // An even coordinate falls on a coarse grid point and an odd one between two: x = 5 uses
    // columns 2 and 3, while x = 4 uses column 2 twice. Averaging four values therefore covers
    // points, edge midpoints and cell centres without separate cases.
    const int cx = x / 2, cy = y / 2;
    const int nx = std::min(cx + (x & 1), c.width - 1), ny = std::min(cy + (y & 1), c.height - 1);
    return 0.25f * (c.at(cx, cy) + c.at(nx, cy) + c.at(cx, ny) + c.at(nx, ny));
}

// Midpoint displacement level by level: a coarse random grid, each level
// twice as fine, interpolated from the last and displaced by noise whose
// amplitude shrinks by `keep` a level, the last level written as samples of
// channel `c` of the page (128 plus the field, clipped).
void dense_channel(std::vector<uint8_t>& px, int width, int height, int components, int c,
                   uint32_t salt) {
    int levels = 0;
    // Halves the page until both sides span at most 4 steps. A width of 2480 gives 2479 >> 9 = 4,
    // so 9 levels if the height needs no more.
    while (((width - 1) >> levels) > 4 || ((height - 1) >> levels) > 4) {
        ++levels;
    }
    constexpr float kFirst = 70.0f, kKeep = 0.76f;
    float amplitude = kFirst;
    FieldLevel level;
    // One column for the last position and one for its right neighbour, which the next level reads
    // when it interpolates.
    level.width = ((width - 1) >> levels) + 2;
    level.height = ((height - 1) >> levels) + 2;
    level.v.resize(size_t(level.width) * size_t(level.height));
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            level.v[size_t(y) * size_t(level.width) + size_t(x)] =
                amplitude * lattice_noise(uint32_t(x), uint32_t(y), salt);
        }
    }
    for (int k = levels - 1; k >= 0; --k) {
        amplitude *= kKeep;
        // Each level needs its own salt; otherwise the same coordinates would draw the same noise
        // at every scale.
        const uint32_t level_salt = salt + uint32_t(levels - k) * 7919u;
        // The finest level goes straight into the page, which saves a float grid of full page
        // size.
        if (k == 0) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const float f = finer(level, x, y) +
                                    amplitude * lattice_noise(uint32_t(x), uint32_t(y), level_salt);
                    // The amplitudes 70, 53.2, 40.4 and so on can add up to well over 128, hence
                    // the clipping.
                    const int v = 128 + int(std::lround(f));
                    px[(size_t(y) * size_t(width) + size_t(x)) * size_t(components) + size_t(c)] =
                        uint8_t(std::clamp(v, 0, 255));
                }
            }
            return;
        }
        FieldLevel next;
        next.width = ((width - 1) >> k) + 2;
        next.height = ((height - 1) >> k) + 2;
        next.v.resize(size_t(next.width) * size_t(next.height));
        for (int y = 0; y < next.height; ++y) {
            for (int x = 0; x < next.width; ++x) {
                next.v[size_t(y) * size_t(next.width) + size_t(x)] =
                    finer(level, x, y) +
                    amplitude * lattice_noise(uint32_t(x), uint32_t(y), level_salt);
            }
        }
        level = std::move(next);
    }
}

} // namespace

std::vector<uint8_t> make_dense_page(int width, int height, int components, int seed) {
    std::vector<uint8_t> px(size_t(width) * size_t(height) * size_t(components));
    if (width <= 0 || height <= 0) {
        return px;
    }
    for (int c = 0; c < components; ++c) {
        // With up to three components, neighbouring seeds share no salt: seed 0 uses 1 to 3, seed
        // 1 uses 4 to 6.
        dense_channel(px, width, height, components, c, uint32_t(seed) * 3u + uint32_t(c) + 1u);
    }
    return px;
}

} // namespace kv::test
