/*
 * Runs the node that expands colormap indices over lines held in memory, and checks the samples it
 * delivers, the header it announces and the status it leaves on input it refuses. The tests put a
 * TestLinesReader under the node and read through the RstRead interface. Once a node exists,
 * ending it is enough; after a refusal or a pass-through the test ends the reader itself.
 */
#include "imaging/color/apply_colormap.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/core/bases.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::vector<uint8_t>>;

RstHeader palette_header(int width, int bits, RstColormap* map) {
    // The header describes a single line with one index per pixel; the colour type is that of the
    // map's entries, not of the indices.
    RstHeader h(width, 1, bits, 1, rst_color_type_rgb());
    // The counted pointer takes over `map`, so callers pass a freshly allocated colormap and do
    // not delete it.
    h.colormap = RstCountedPtr<RstColormap>(map);
    return h;
}

class ApplyColormap : public ::testing::Test {
protected:
    // Records the last status and text, which the refusal tests read back.
    QuietScope quiet_;
};

TEST_F(ApplyColormap, ExpandsIndicesForEveryDepthPair) {
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 10, 20, 30};
    // Three entries of three 16-bit samples. The lookup of entry 2 starts at byte 2 * 3 * 2 = 12,
    // the 0x34.
    const uint8_t rgb16[] = {0x01, 0x10, 0, 0,    0,    0,    0,    0,    0,
                             0,    0,    0, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    const uint8_t flip[] = {0x40};   // 1-bit, 1 component: {0, 1} -> entry 0 = 0, entry 1 = 1
    const uint8_t invert[] = {0x80}; // {1, 0}
    // One-bit pixels are packed from the high bit down. In the inverting row 0xA5 0x40 holds the
    // ten pixels 10100101 01, which become 01011010 10, or 0x5A 0x80 with the six spare bits zero.
    // Indices of 16 bits have their low byte first, so {1, 0, 2, 0} means entries 1 and 2.
    struct Row {
        const char* name;
        int width, index_bits, map_bits, components, entries;
        const uint8_t* values;
        std::vector<uint8_t> line, out;
    } rows[] = {
        {"8->8 RGB", 2, 8, 8, 3, 3, rgb, {2, 0}, {10, 20, 30, 1, 2, 3}},
        {"8->16 RGB", 1, 8, 16, 3, 3, rgb16, {2}, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}},
        {"1->1 inverts", 10, 1, 1, 1, 2, invert, {0xA5, 0x40}, {0x5A, 0x80}},
        {"1->1 identity", 10, 1, 1, 1, 2, flip, {0xA5, 0x40}, {0xA5, 0x40}},
        {"1->8", 3, 1, 8, 3, 2, rgb, {0x40}, {1, 2, 3, 4, 5, 6, 1, 2, 3}},
        {"16->8", 2, 16, 8, 3, 3, rgb, {1, 0, 2, 0}, {4, 5, 6, 10, 20, 30}},
        // Indices at or past the entry count take the last entry.
        {"8 clamped", 2, 8, 8, 3, 3, rgb, {3, 255}, {10, 20, 30, 10, 20, 30}},
        {"16 clamped", 1, 16, 8, 3, 3, rgb, {0xFF, 0xFF}, {10, 20, 30}},
    };
    for (const Row& r : rows) {
        auto* reader = TestLinesReader::create(
            palette_header(r.width, r.index_bits,
                           new RstColormap(r.map_bits, r.components, r.entries, r.values)),
            {r.line});
        RstRoot* node = RstApplyColormap::create(reader);
        ASSERT_NE(node, nullptr) << r.name;
        auto* read = dynamic_cast<RstRead*>(node);
        // The announced depth and sample count must come from the map and not from the indices,
        // and the colormap must be gone, or a later node would expand the line again.
        RstHeader h(*node);
        EXPECT_FALSE(h.has_colormap()) << r.name;
        EXPECT_EQ(h.bits, r.map_bits) << r.name;
        EXPECT_EQ(h.samples, r.components) << r.name;
        EXPECT_EQ(read->line_bytes(), int(r.out.size())) << r.name;
        std::vector<uint8_t> line(r.out.size(), 0);
        ASSERT_EQ(read->read(line.data()), int(r.out.size())) << r.name;
        EXPECT_EQ(line, r.out) << r.name;
        node->end();
    }
}

TEST_F(ApplyColormap, PassesThroughAndRefuses) {
    auto* plain = TestLinesReader::create(RstHeader(2, 1, 8, 1, rst_color_type_gray()), {});
    EXPECT_EQ(RstApplyColormap::create(plain), plain);
    // A page without a colormap comes back as the same node with no hold on it.
    EXPECT_EQ(plain->hold_state(), RstRoot::HOLD_FREE);
    plain->end();

    // Each row breaks one condition: an index depth of 4 bits, three samples per pixel, and lines
    // that are run-length coded instead of raw.
    struct Row {
        int bits, samples, form, status;
    } rows[] = {
        {4, 1, RST_FORM_RAW, RST_E_OPTION},
        {8, 3, RST_FORM_RAW, RST_E_HEADER},
        {8, 1, RST_ENCODE_RLE_NBIT, RST_E_HEADER},
    };
    for (const Row& r : rows) {
        RstHeader h(2, 1, r.bits, r.samples, rst_color_type_rgb(), r.form);
        h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
        auto* reader = TestLinesReader::create(h, {});
        EXPECT_EQ(RstApplyColormap::create(reader), nullptr);
        EXPECT_EQ(quiet_.last_status(), r.status);
        EXPECT_EQ(quiet_.last_text(), "RstApplyColormap::create()");
        reader->end();
    }
    EXPECT_EQ(RstApplyColormap::create(nullptr), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_INVALID);
}

TEST_F(ApplyColormap, ShortLineEndsTheOutput) {
    const uint8_t map[] = {0, 0, 0, 9, 9, 9};
    // Three pixels of 8 bits need three index bytes. The second line has only one, so reading
    // stops after the first.
    auto* reader = TestLinesReader::create(palette_header(3, 8, new RstColormap(8, 3, 2, map)),
                                           {{1, 1, 1}, {1}});
    RstRoot* node = RstApplyColormap::create(reader);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(node)).size(), 1u);
    node->end();
}

} // namespace
