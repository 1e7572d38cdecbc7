/*
 * Checks a multi-dimensional table interpolator that is stacked on a line source through structs
 * of function pointers. MemorySource plays the source: mdlut_create takes its base and an
 * mdlut_params, and line on the returned engine pulls a source line through the grid. Correctness
 * is tested from two sides, by identity grids that must give the input back and by reference, a
 * slow exact evaluation compared sample by sample. Other tests pin truncation, ties and failure
 * codes. An engine is created, asked for its status, read and then ended, which also ends the
 * source.
 */
#include "imaging/color/mdlut_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A line source over memory: `lines` lines of `width` pixels.
struct MemorySource {
    // Has to stay the first member: the callbacks receive a pointer to base and cast it to
    // MemorySource, which finds the object only at offset 0.
    RstInstanceTamvir base;
    RstTamvirDescription description;
    std::vector<std::vector<uint8_t>> lines;
    size_t next = 0;
    // Counts end calls, so a test can tell that the engine ended its source exactly once.
    int ends = 0;

    MemorySource(int width, int bits_per_pixel, std::vector<std::vector<uint8_t>> data)
        : lines(std::move(data)) {
        base.status = 1;
        base.begin = [](RstInstanceTamvir* s, void* d) {
            std::memcpy(d, &reinterpret_cast<MemorySource*>(s)->description,
                        sizeof(RstTamvirDescription));
            return 1;
        };
        base.line = [](RstInstanceTamvir* s, void* out) {
            MemorySource* m = reinterpret_cast<MemorySource*>(s);
            if (m->next >= m->lines.size()) {
                return 0;
            }
            const std::vector<uint8_t>& l = m->lines[m->next++];
            std::memcpy(out, l.data(), l.size());
            return 1;
        };
        base.end = [](RstInstanceTamvir* s) {
            ++reinterpret_cast<MemorySource*>(s)->ends;
            return 1;
        };
        // Bits per pixel go in the upper half of the format word: 24 gives 0x180008. The height is
        // taken from lines because data has already been moved from.
        description = {width, static_cast<int32_t>(lines.size()),
                       static_cast<uint32_t>(bits_per_pixel) << 16 | 8, 0x00010200, nullptr};
    }
};

template <class T> std::vector<uint8_t> bytes_of(const std::vector<T>& v) {
    std::vector<uint8_t> b(v.size() * sizeof(T));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// A grid whose node k stands for its own sample value on every axis: the
// interpolation reproduces its input.
template <class T> std::vector<T> identity_grid(int inputs, int g, int bits) {
    int n = mdlut_grid_log2(g);
    int shift = bits - n;
    int max = (1 << bits) - 1;
    // The last node holds the largest sample, as k << shift would not fit the type there. With g =
    // 17 and 8 bits the values run 0, 16, ..., 240, 255 instead of ending at 256.
    auto value = [&](int k) { return k == g - 1 ? max : k << shift; };
    size_t nodes = 1;
    for (int k = 0; k < inputs; ++k) {
        nodes *= g;
    }
    std::vector<T> grid(nodes * inputs);
    for (size_t node = 0; node < nodes; ++node) {
        // Peels the axis indices off the node number as base-g digits: for g = 17 and three
        // inputs, node 18 is (0, 1, 1) and stores 0, 16, 16 at 8 bits.
        size_t rest = node;
        for (int k = inputs - 1; k >= 0; --k) { // last axis fastest
            grid[node * inputs + k] = static_cast<T>(value(static_cast<int>(rest % g)));
            rest /= g;
        }
    }
    return grid;
}

template <class T> void check_identity(int inputs, int g, int bits) {
    std::vector<T> grid = identity_grid<T>(inputs, g, bits);
    std::mt19937 rng(g * 7 + inputs);
    int max = (1 << bits) - 1;
    const int width = 512;
    std::vector<T> pixels(width * inputs);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<T>(rng() % (max + 1));
    }
    // Extremes, grid nodes and their neighbours.
    for (int k = 0; k < inputs; ++k) {
        pixels[k] = 0;
        pixels[inputs + k] = static_cast<T>(max);
        pixels[2 * inputs + k] = static_cast<T>(max - 1);
        pixels[3 * inputs + k] = static_cast<T>(1);
    }
    MemorySource src(width, bits * inputs, {bytes_of(pixels)});
    mdlut_params p{228,
                   static_cast<uint8_t>(bits),
                   static_cast<uint8_t>(inputs),
                   static_cast<uint8_t>(inputs),
                   static_cast<uint8_t>(g),
                   grid.data()};
    RstInstanceTamvir* e = mdlut_create(&src.base, &p, 8);
    ASSERT_EQ(e->status, 1);
    RstTamvirDescription d{};
    ASSERT_EQ(e->begin(e, &d), 1);
    EXPECT_EQ(d.format >> 16, static_cast<uint32_t>(bits * inputs));
    std::vector<T> out(pixels.size());
    ASSERT_EQ(e->line(e, out.data()), 1);
    EXPECT_EQ(out, pixels) << "G " << g << " bits " << bits << " inputs " << inputs;
    EXPECT_EQ(e->line(e, out.data()), 0);
    EXPECT_EQ(e->end(e), 1);
    EXPECT_EQ(src.ends, 1);
}

TEST(MdlutEngine, IdentityGridsReproduceTheirInput) {
    // These sizes are powers of two plus one, so that nodes fall on whole sample values; 16 points
    // are refused with -50 in CreationFailuresEndTheSource.
    for (int g : {2, 3, 5, 9, 17, 33, 65, 129}) {
        check_identity<uint8_t>(3, g, 8);
        check_identity<uint16_t>(3, g, 16);
        // Four axes of 65 points make tables of 71 MB (8 bits) and 142 MB
        // (16 bits), of 129 points 1.1 and 2.2 GB: only the 8-bit 65-point
        // grid of those is run.
        if (g <= 33) {
            check_identity<uint8_t>(4, g, 8);
            check_identity<uint16_t>(4, g, 16);
        } else if (g == 65) {
            check_identity<uint8_t>(4, g, 8);
        }
    }
}

// The interpolation written out with 128-bit rationals: positions compared as
// f_a / W_a against f_b / W_b, weights as differences of sorted positions
// scaled by the cell volume.
std::vector<uint16_t> reference(const std::vector<uint16_t>& grid, int inputs, int g, int outputs,
                                const uint16_t* x) {
    using U = unsigned __int128;
    int shift = 16 - mdlut_grid_log2(g);
    U mask = (U(1) << shift) - 1;
    U f[4], w[4];
    size_t node = 0;
    // Common denominator of the positions. Four axes at g = 2 bring it close to 2^64, and a 16-bit
    // entry on top needs about 80 bits, hence the 128-bit type.
    U d = 1;
    for (int k = 0; k < inputs; ++k) {
        U i = x[k] >> shift;
        f[k] = x[k] & mask;
        // The last cell is one narrower because its upper node sits at 65535, not 65536. With g =
        // 17, x = 65535 gives i = 15, f = 4095 and w = 4095, which is exactly the last node.
        w[k] = i < U(g - 2) ? mask + 1 : mask;
        node = node * g + static_cast<size_t>(i);
        d *= w[k];
    }
    int order[4] = {0, 1, 2, 3};
    // Insertion sort on f / w, cross-multiplied to stay in integers. Equal positions keep their
    // axis order, which cannot alter the result, since the node between them gets weight 0.
    for (int a = 1; a < inputs; ++a) { // by falling position
        for (int b = a; b > 0 && f[order[b]] * w[order[b - 1]] > f[order[b - 1]] * w[order[b]];
             --b) {
            std::swap(order[b], order[b - 1]);
        }
    }
    // Position of axis k scaled by D.
    auto pos = [&](int k) { return f[k] * (d / w[k]); };
    size_t stride[4];
    stride[inputs - 1] = 1;
    for (int k = inputs - 2; k >= 0; --k) {
        stride[k] = stride[k + 1] * g;
    }
    std::vector<uint16_t> out(outputs);
    for (int c = 0; c < outputs; ++c) {
        size_t at = node;
        // Walks from the cell's low corner to its high corner, one axis step at a time in falling
        // position. Positions 0.75, 0.5 and 0.25 give four weights of 0.25; in general the weights
        // add up to d, so the quotient cannot exceed the largest entry.
        U sum = (d - pos(order[0])) * grid[at * outputs + c];
        for (int j = 0; j < inputs; ++j) {
            at += stride[order[j]];
            U wj = j + 1 < inputs ? pos(order[j]) - pos(order[j + 1]) : pos(order[inputs - 1]);
            sum += wj * grid[at * outputs + c];
        }
        // The integer division drops the fraction, so the engine is held to truncation and not to
        // rounding.
        out[c] = static_cast<uint16_t>(sum / d);
    }
    return out;
}

TEST(MdlutEngine, SixteenBitSumsAreExact) {
    for (int inputs : {3, 4}) {
        for (int g : {2, 3, 17}) {
            for (int outputs : {3, 4}) {
                std::mt19937 rng(g + outputs + inputs);
                size_t nodes = 1;
                for (int k = 0; k < inputs; ++k) {
                    nodes *= g;
                }
                std::vector<uint16_t> grid(nodes * outputs);
                for (auto& v : grid) {
                    v = static_cast<uint16_t>(60000 +
                                              rng() % 5536); // large entries stress the sums
                }
                const int width = 2000;
                std::vector<uint16_t> pixels(width * inputs);
                for (auto& v : pixels) {
                    v = static_cast<uint16_t>(rng());
                }
                MemorySource src(width, 16 * inputs, {bytes_of(pixels)});
                mdlut_params p{228,
                               16,
                               static_cast<uint8_t>(inputs),
                               static_cast<uint8_t>(outputs),
                               static_cast<uint8_t>(g),
                               grid.data()};
                RstInstanceTamvir* e = mdlut_create(&src.base, &p, 0x60);
                ASSERT_EQ(e->status, 1);
                std::vector<uint16_t> out(width * outputs);
                ASSERT_EQ(e->line(e, out.data()), 1);
                for (int px = 0; px < width; ++px) {
                    std::vector<uint16_t> want =
                        reference(grid, inputs, g, outputs, &pixels[px * inputs]);
                    for (int c = 0; c < outputs; ++c) {
                        ASSERT_EQ(out[px * outputs + c], want[c])
                            << inputs << " inputs, G " << g << ", pixel " << px;
                    }
                }
                e->end(e);
            }
        }
    }
}

TEST(MdlutEngine, ResultsAreTruncatedAndCaseTiesAgree) {
    // Entries 0 except output 0 of node (1, 0, 0).
    std::vector<uint8_t> grid(8 * 3, 0);
    grid[4 * 3] = 1; // node (1,0,0): axis 0 slowest
    std::vector<uint8_t> px = {200, 0, 0, 255, 0, 0, 128, 128, 128, 255, 255, 255};
    MemorySource src(4, 24, {px});
    mdlut_params p{228, 8, 3, 3, 2, grid.data()};
    RstInstanceTamvir* e = mdlut_create(&src.base, &p, 8);
    ASSERT_EQ(e->status, 1);
    std::vector<uint8_t> out(12, 0xEE);
    ASSERT_EQ(e->line(e, out.data()), 1);
    // 200 / 255 of an entry of 1 is about 0.78: truncation leaves 0 where rounding would give 1.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(out[6], 0); // on the diagonal: weight of (1,0,0) is 0
    EXPECT_EQ(out[9], 0); // the last node
    e->end(e);
}

TEST(MdlutEngine, CreationFailuresEndTheSource) {
    std::vector<uint8_t> grid(17 * 17 * 17 * 8, 0);
    // Three kinds of refusal: -2 for a count outside the accepted range, -13 for a source whose
    // pixels do not fit the table's input, -50 for a sample size or grid size that is not
    // supported.
    struct Case {
        int bits_per_pixel;
        uint8_t sample_bits, inputs, outputs, grid_points;
        bool colormap;
        int status;
    } cases[] = {
        {24, 8, 3, 3, 0, false, -2},    {24, 8, 3, 0, 17, false, -2},
        {8, 8, 1, 3, 17, true, -13},    {1, 8, 3, 3, 17, false, -13},
        {24, 16, 3, 3, 17, false, -13}, {16, 8, 2, 3, 17, false, -2},
        {24, 8, 3, 1, 17, false, -2},   {24, 8, 3, 5, 17, false, -2},
        {12, 4, 3, 3, 17, false, -50},  {24, 8, 3, 3, 16, false, -50},
        {24, 8, 3, 3, 255, false, -50},
    };
    uint8_t palette[768] = {};
    for (const Case& c : cases) {
        MemorySource src(4, c.bits_per_pixel, {std::vector<uint8_t>(64)});
        if (c.colormap) {
            src.description.colormap = palette;
        }
        mdlut_params p{228, c.sample_bits, c.inputs, c.outputs, c.grid_points, grid.data()};
        RstInstanceTamvir* e = mdlut_create(&src.base, &p, 8);
        // A refused engine is still an object and not null, so its status must be looked at before
        // reading, and end is called on it as usual.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, c.status) << c.bits_per_pixel << " " << int(c.grid_points);
        EXPECT_EQ(src.ends, 1) << "the source is ended on failure";
        uint8_t d[64];
        EXPECT_EQ(e->line(e, d), c.status);
        EXPECT_EQ(e->end(e), 1);
    }
    mdlut_params p{228, 8, 3, 3, 17, grid.data()};
    RstInstanceTamvir* e = mdlut_create(nullptr, &p, 8);
    EXPECT_EQ(e->status, -2);
    e->end(e);
    // A result of 0 is ambiguous: 2 points really are 2^0 + 1, while 16 is not a power of two plus
    // one and also yields 0.
    EXPECT_EQ(mdlut_grid_log2(2), 0);
    EXPECT_EQ(mdlut_grid_log2(17), 4);
    EXPECT_EQ(mdlut_grid_log2(16), 0);
    EXPECT_EQ(mdlut_ipow(17, 3), 4913u);
}

} // namespace
