/*
 * Tests the two ways a color table is applied to an image: RstTransformColorMDLUTLinear::create
 * returns an engine-based node for three channels with 17 points, and a node of its own class for
 * 16 points or for one channel with 2. Lines from a TestLinesReader are pulled through the node
 * and compared with values worked out from the grid. After a successful create the tests end the
 * node and not its input; after a failed one the input is still the caller's to end.
 */
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color_mdlut_linear.h"
#include "imaging/core/color_type.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using EngineNode = RstReadTamvirCreator<MDLUTLinearCreator_, MDLUTLinearArg_>;

// A 3-in 3-out grid in transformer order whose entries are smooth functions.
std::vector<uint8_t> smooth_grid(int g) {
    std::vector<uint8_t> t(size_t(g) * g * g * 3);
    for (int i2 = 0; i2 < g; ++i2) {
        for (int i1 = 0; i1 < g; ++i1) {
            for (int i0 = 0; i0 < g; ++i0) {
                // Input 0 varies fastest here, the reverse of the node order the engine reads,
                // where the last axis does.
                size_t at = (size_t(i0) + size_t(i1) * g + size_t(i2) * g * g) * 3;
                // The outputs rise with input 0, fall with input 1 and average inputs 0 and 2, so
                // swapped axes or a missed reorder would show.
                t[at] = uint8_t(255 * i0 / (g - 1));
                t[at + 1] = uint8_t(255 - 255 * i1 / (g - 1));
                t[at + 2] = uint8_t((255 * i0 / (g - 1) + 255 * i2 / (g - 1)) / 2);
            }
        }
    }
    return t;
}

// Reordering reverses the axis digits of a node number: 3 is 011 in binary and moves to 110, that
// is 6. Applied twice it gives the table back. The caller frees the results with std::free.
TEST(MdlutNode, ReorderExample) {
    std::vector<uint8_t> t = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t* r = rst_mdlut_reorder_table(8, 1, 2, 3, t.data());
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> want = {0, 4, 2, 6, 1, 5, 3, 7};
    // Source node n lands at position want[n].
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(r[want[n]], n);
    }
    uint8_t* back = rst_mdlut_reorder_table(8, 1, 2, 3, r);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), t);
    std::free(r);
    std::free(back);
    // Two axes of 2 points make 4 nodes, which does not match a table of 8.
    EXPECT_EQ(rst_mdlut_reorder_table(8, 1, 2, 2, t.data()), nullptr);
}

TEST(MdlutNode, PathsAgree) {
    std::mt19937 rng(5);
    std::vector<uint8_t> line(3 * 500);
    for (auto& v : line) {
        v = uint8_t(rng());
    }
    // A first pixel of full scale reads the last node on the three axes, where there is no next
    // node to blend with.
    line[0] = line[1] = line[2] = 255;
    RstHeader h(500, 2, 8, 3, rst_color_type_rgb());
    for (int g : {17, 16}) {
        std::vector<uint8_t> grid = smooth_grid(g);
        auto* r = TestLinesReader::create(h, {line, line});
        RstRoot* node = RstTransformColorMDLUTLinear::create(r, 3, g, grid.data(), nullptr, false);
        ASSERT_NE(node, nullptr);
        if (g == 17) {
            EXPECT_NE(dynamic_cast<EngineNode*>(node), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<RstTransformColorMDLUTLinear*>(node), nullptr);
        }
        EXPECT_EQ(RstHeader(*node).color_type, rst_color_type_rgb());
        auto lines = read_all_lines(*dynamic_cast<RstRead*>(node));
        ASSERT_EQ(lines.size(), 2u);
        for (int p = 0; p < 500; ++p) {
            int x0 = line[3 * p], x1 = line[3 * p + 1], x2 = line[3 * p + 2];
            // The grid is linear in each axis: interpolation recovers it
            // within truncation and rounding.
            EXPECT_NEAR(lines[0][3 * p], x0, 1);
            EXPECT_NEAR(lines[0][3 * p + 1], 255 - x1, 1);
            EXPECT_NEAR(lines[0][3 * p + 2], (x0 + x2) / 2, 2);
        }
        // Reset starts a new engine over the rewound input.
        dynamic_cast<RstRead*>(node)->reset();
        // Both lines must come again after reset, not just the rest of the first pass.
        EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(node)).size(), 2u);
        node->end();
    }
}

TEST(MdlutNode, OneChannelAndEdges) {
    // G = 2, grid (0, 255): the identity.
    std::vector<uint8_t> id = {0, 255};
    std::vector<uint8_t> ramp(256);
    for (int v = 0; v < 256; ++v) {
        ramp[v] = uint8_t(v);
    }
    auto* r = TestLinesReader::create(RstHeader(256, 1, 8, 1, rst_color_type_gray()), {ramp});
    RstRoot* node = RstTransformColorMDLUTLinear::create(r, 1, 2, id.data(), nullptr, false);
    ASSERT_NE(dynamic_cast<RstTransformColorMDLUTLinear*>(node), nullptr);
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(node))[0], ramp);
    node->end();
    // G = 12: 255 reads exactly the last node.
    std::vector<uint8_t> twelve(12);
    // Entry 11 is 110. Since 255 * 11 / 255 is exactly 11, the expected output has no share of a
    // neighbour.
    for (int k = 0; k < 12; ++k) {
        twelve[k] = uint8_t(10 * k);
    }
    CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 1> t12(1, 12, twelve.data());
    std::vector<uint8_t> in = {255}, out = {0};
    t12.transform_converting(in.data(), out.data(), 1);
    EXPECT_EQ(out[0], 110);
    // Three inputs, G = 17: (8, 0, 0) halfway along axis 0.
    std::vector<uint8_t> g17(17 * 17 * 17 * 3, 0);
    g17[3] = 100; // node (1, 0, 0), output 0
    CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 3> t17(3, 17, g17.data());
    uint8_t px[3] = {8, 0, 0}, o3[3];
    t17.transform_converting(px, o3, 1);
    // Nodes lie 255 / 16 = 15.9375 apart here, so 8 is 0.502 of a step and 100 * 0.502 + 0.5
    // truncates to 50.
    EXPECT_EQ(o3[0], int(100 * (8 / (255.0 / 16)) + 0.5));
    EXPECT_EQ(t17.make_inverse().code, 2);
    std::unique_ptr<ColorTransformer> clone(t17.clone());
    clone->transform_converting(px, o3, 1);
    EXPECT_EQ(o3[0], 50);
}

TEST(MdlutNode, CreateFailures) {
    QuietScope quiet;
    std::vector<uint8_t> grid(17 * 17 * 17 * 3, 0);
    // One reader serves the three failing calls below, as a failed create leaves the input to its
    // caller.
    auto* r = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_rgb()),
                                      {std::vector<uint8_t>(6, 0)});
    // Zero outputs, a one-point grid and a null table are each refused with -2.
    struct Case {
        int outputs, g;
        bool table;
        int status;
    } cases[] = {{0, 17, true, -2}, {3, 1, true, -2}, {3, 17, false, -2}};
    for (const Case& c : cases) {
        EXPECT_EQ(RstTransformColorMDLUTLinear::create(
                      r, c.outputs, c.g, c.table ? grid.data() : nullptr, nullptr, false),
                  nullptr);
        EXPECT_EQ(quiet.last_status(), c.status);
    }
    r->end();
    auto* bits1 = TestLinesReader::create(RstHeader(8, 1, 1, 1, rst_color_type_gray()),
                                          {std::vector<uint8_t>(1, 0)});
    EXPECT_EQ(RstTransformColorMDLUTLinear::create(bits1, 1, 2, grid.data(), nullptr, false),
              nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    bits1->end();
    // Two channels with 16 points are refused with -50, although 16 points work for three channels
    // in PathsAgree.
    auto* two = TestLinesReader::create(RstHeader(2, 1, 8, 2, rst_color_type_rgb()),
                                        {std::vector<uint8_t>(4, 0)});
    EXPECT_EQ(RstTransformColorMDLUTLinear::create(two, 3, 16, grid.data(), nullptr, false),
              nullptr);
    EXPECT_EQ(quiet.last_status(), -50);
    two->end();
}

} // namespace
