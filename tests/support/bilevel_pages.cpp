/*
 * Makes one-bit test pages, from rows of text or from a seed, and converts between packed bits and
 * lines of runs. runs_source offers a page's runs as a scripted source node, and read_runs_packed
 * draws the runs a node delivers back into bits, so results can be compared as packed pages. In
 * the packed form the leftmost pixel is the top bit of its byte and a set bit is a mark.
 */
#include "tests/support/bilevel_pages.h"

#include <gtest/gtest.h>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/rle_line.h"

namespace kv::test {

namespace {

// A linear congruential generator whose sequence depends on the seed alone, so a failing case can
// be repeated.
struct Random {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used.
        return uint32_t(state >> 33);
    }
    int below(int n) { return n > 0 ? int(next() % uint32_t(n)) : 0; }
};

} // namespace

// Points outside the page are ignored, which lets the shapes below hang over any edge.
void set_bit(Raster& r, int x, int y) {
    if (x >= 0 && y >= 0 && x < r.header.width && y < r.header.height) {
        // For x = 10 this is byte 1 and mask 0x80 >> 2 = 0x20.
        r.line(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

// Unlike set_bit this checks no range: x and y must lie on the page.
bool bit(const Raster& r, int x, int y) {
    return r.line(y)[x / 8] & (0x80 >> (x % 8));
}

// A '#' sets a pixel, any other character leaves it clear. The first row fixes the width: longer
// rows are cut to it, shorter ones stay clear at the end. A null type keeps the colour type Raster
// starts with.
Raster bilevel(const std::vector<std::string>& rows, const RstColorType* type) {
    const int width = rows.empty() ? 0 : int(rows[0].size());
    Raster r(width, int(rows.size()), 1, 1);
    if (type) {
        r.header.color_type = type;
    }
    for (int y = 0; y < int(rows.size()); ++y) {
        for (int x = 0; x < int(rows[size_t(y)].size()); ++x) {
            if (rows[size_t(y)][size_t(x)] == '#') {
                set_bit(r, x, y);
            }
        }
    }
    return r;
}

Raster random_marks(int width, int height, uint32_t seed, int density) {
    Raster r(width, height, 1, 1);
    Random rnd{seed * 2654435761ull + 17};
    // The count grows with the area: 100 by 80 pixels at density 2 give 1 + 2 * 8000 / 400 = 41
    // marks. Density 0 still draws one.
    const int marks = 1 + density * (width * height) / 400;
    for (int m = 0; m < marks; ++m) {
        // Ranges from -2 to width + 1, so some marks start off the page and cross its border.
        const int x = rnd.below(width + 4) - 2;
        const int y = rnd.below(height + 4) - 2;
        switch (rnd.below(6)) {
        case 0: { // a speck
            set_bit(r, x, y);
            break;
        }
        case 1: { // a filled block
            const int w = 1 + rnd.below(9), h = 1 + rnd.below(9);
            for (int j = 0; j < h; ++j) {
                for (int i = 0; i < w; ++i) {
                    set_bit(r, x + i, y + j);
                }
            }
            break;
        }
        case 2: { // a diagonal stroke, either way
            const int n = 2 + rnd.below(12), dx = rnd.below(2) ? 1 : -1;
            for (int i = 0; i < n; ++i) {
                set_bit(r, x + i * dx, y + i);
            }
            break;
        }
        case 3: { // a horizontal or vertical stroke of some thickness
            const int n = 2 + rnd.below(20), t = 1 + rnd.below(3);
            const bool across = rnd.below(2);
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k < t; ++k) {
                    set_bit(r, across ? x + i : x + k, across ? y + k : y + i);
                }
            }
            break;
        }
        case 4: { // a ring
            const int w = 3 + rnd.below(8), h = 3 + rnd.below(8);
            for (int i = 0; i < w; ++i) {
                set_bit(r, x + i, y);
                set_bit(r, x + i, y + h - 1);
            }
            for (int j = 0; j < h; ++j) {
                set_bit(r, x, y + j);
                set_bit(r, x + w - 1, y + j);
            }
            break;
        }
        default: { // sparse dust: corner contacts
            for (int k = 0; k < 6; ++k) {
                set_bit(r, x + rnd.below(5), y + rnd.below(5));
            }
            break;
        }
        }
    }
    return r;
}

// Both ends of a run are inclusive and each run is as long as possible: "##.#" gives {0,1} and
// {3,3}. A blank row gives an empty list, so the result keeps one entry per row.
std::vector<Runs> runs_of(const Raster& packed) {
    std::vector<Runs> rows;
    for (int y = 0; y < packed.header.height; ++y) {
        Runs runs;
        for (int x = 0; x < packed.header.width;) {
            if (!bit(packed, x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 < packed.header.width && bit(packed, end + 1, y)) {
                ++end;
            }
            runs.push_back({x, end});
            x = end + 1;
        }
        rows.push_back(runs);
    }
    return rows;
}

RstRoot* runs_source(const Raster& packed, std::shared_ptr<SourceLog> log) {
    return runs_source(packed.header.width, runs_of(packed), packed.header.color_type,
                       std::move(log));
}

// A null type means reversed gray. The rows listed in unended lose their last eight bytes, the
// size of one run, and must exist in rows.
RstRoot* runs_source(int width, const std::vector<Runs>& rows, const RstColorType* type,
                     std::shared_ptr<SourceLog> log, const std::vector<size_t>& unended) {
    RstHeader h(width, int(rows.size()), 1, 1, type ? type : rst_color_type_gray_reverse(),
                RST_ENCODE_RLE_BILEVEL);
    std::vector<std::vector<uint8_t>> lines;
    for (const Runs& runs : rows) {
        lines.push_back(runs_line(runs));
    }
    for (size_t y : unended) {
        lines[y].resize(lines[y].size() - 8);
    }
    // A source of form 15 lines says it may deliver the most runs a line of
    // its width holds, as every such node does: the first line carries end
    // pairs up to that size.
    if (!lines.empty()) {
        // Done after the shortening above, so row 0 is filled up even when it is listed in
        // unended.
        const size_t most = size_t(rst_rle_max_bytes(width));
        while (lines[0].size() < most) {
            const std::vector<uint8_t> end = runs_line({});
            lines[0].insert(lines[0].end(), end.begin(), end.end());
        }
    }
    return ScriptedLines::create(h, std::move(lines), std::move(log));
}

// The node must also be an RstRead. Its rows are read in order, one read call for each.
Raster read_runs_packed(RstRoot* node) {
    RstHeader h(*node);
    Raster out(h.width, h.height, 1, 1);
    auto* reader = dynamic_cast<RstRead*>(node);
    // Sized in runs of eight bytes with two to spare; an array of RstRun also gives the buffer the
    // alignment its fields need.
    std::vector<RstRun> line(size_t(reader->line_bytes()) / 8 + 2);
    for (int y = 0; y < h.height; ++y) {
        int n = reader->read(reinterpret_cast<uint8_t*>(line.data()));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_GE(n, 8) << "row " << y;
        // Stops at the end pair or after the bytes delivered, whichever comes first, so stale runs
        // from the previous row are not drawn.
        for (int i = 0; i < n / 8 && !rst_run_is_end(line[size_t(i)]); ++i) {
            EXPECT_LE(line[size_t(i)].first, line[size_t(i)].last);
            for (int x = line[size_t(i)].first; x <= line[size_t(i)].last; ++x) {
                EXPECT_TRUE(x >= 0 && x < h.width) << "run past the line, row " << y;
                // A pixel past the line has been reported just above, and set_bit then drops it.
                set_bit(out, x, y);
            }
        }
    }
    return out;
}

} // namespace kv::test
