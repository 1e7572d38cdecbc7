/*
 * Exercises the dispatcher that turns a page of one colour type into another, choosing and
 * stacking the conversion nodes it needs. Most tests go through one helper that builds a reader,
 * converts, reads the first line and tears the chain down, so they compare plain bytes. Others
 * walk the inputs of the returned node to check which steps were stacked and in what order. The
 * failure tests pin the status codes and show that a refused or throwing create leaves the input
 * with the caller.
 */
#include "imaging/color/hsl_conversion.h"
#include "imaging/color/lab_conversion.h"
#include "imaging/color/select_channel.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Converts a one-line page and returns its first line, or an empty vector if the create was
// refused. On success ending the result is enough, as the reader is its input; on refusal the
// reader has to be ended here.
std::vector<uint8_t> convert(const RstHeader& h, std::vector<uint8_t> line,
                             const RstColorType* target, RstHeader* out_header = nullptr) {
    auto* r = TestLinesReader::create(h, {std::move(line)});
    RstRoot* node = RstTransformColorTo::create(r, target);
    EXPECT_NE(node, nullptr);
    if (!node) {
        r->end();
        return {};
    }
    // The header has to be taken before node->end(), after which the node must not be used.
    if (out_header) {
        *out_header = RstHeader(*node);
    }
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(node));
    node->end();
    return lines.empty() ? std::vector<uint8_t>{} : lines[0];
}

// Counts the nodes from the given one down to the input, the input itself not included, by
// following the first input of each. A node that is the input gives 0. The walk also stops at a
// node without inputs, so a count alone does not prove that the input was reached.
int chain_length(RstRoot* node, RstRoot* input) {
    int n = 0;
    while (node && node != input) {
        ++n;
        node = node->inputs().empty() ? nullptr : node->inputs().front();
    }
    return n;
}

// A page that already has the target type needs no node, so the very same pointer comes back.
// Reader and result are then one object, and it must be ended once, not twice.
TEST(Dispatcher, OwnTypeReturnsTheInputItself) {
    struct Case {
        int bits, samples;
        const RstColorType* type;
    } cases[] = {{1, 1, rst_color_type_gray()},
                 {8, 1, rst_color_type_gray()},
                 {8, 3, rst_color_type_rgb()},
                 {8, 1, rst_color_type_gray_reverse()}};
    for (const Case& c : cases) {
        auto* r = TestLinesReader::create(RstHeader(8, 1, c.bits, c.samples, c.type),
                                          {std::vector<uint8_t>(24, 7)});
        EXPECT_EQ(RstTransformColorTo::create(r, c.type), r);
        r->end();
    }
    // Even with a colormap.
    RstHeader h(4, 1, 8, 1, rst_color_type_rgb());
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    auto* r = TestLinesReader::create(h, {std::vector<uint8_t>(4, 0)});
    EXPECT_EQ(RstTransformColorTo::create(r, rst_color_type_rgb()), r);
    r->end();
}

TEST(Dispatcher, GrayAndRgbTargets) {
    RstHeader out;
    // Gray to RGB copies the value into each channel.
    EXPECT_EQ(convert(RstHeader(3, 1, 8, 1, rst_color_type_gray()), {0, 128, 255},
                      rst_color_type_rgb(), &out),
              (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));
    EXPECT_EQ(out.samples, 3);
    EXPECT_EQ(out.color_type, rst_color_type_rgb());
    // RGB to gray: the Y row of sRGB (0.2126495, 0.7151687, 0.0721818).
    EXPECT_EQ(convert(RstHeader(4, 1, 8, 3, rst_color_type_rgb()),
                      {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0}, rst_color_type_gray()),
              (std::vector<uint8_t>{255, 0, 54, 182}));
    // Reversed gray to gray and to RGB; 1-bit reversed gray to gray.
    EXPECT_EQ(convert(RstHeader(2, 1, 8, 1, rst_color_type_gray_reverse()), {0, 200},
                      rst_color_type_gray()),
              (std::vector<uint8_t>{255, 55}));
    // Two conversions in one: the reversed value 200 becomes gray 255 - 200 = 55, which is then
    // copied into the three channels.
    EXPECT_EQ(convert(RstHeader(2, 1, 8, 1, rst_color_type_gray_reverse()), {0, 200},
                      rst_color_type_rgb()),
              (std::vector<uint8_t>{255, 255, 255, 55, 55, 55}));
    EXPECT_EQ(convert(RstHeader(8, 1, 1, 1, rst_color_type_gray_reverse()), {0xF0},
                      rst_color_type_gray(), &out),
              (std::vector<uint8_t>{0x0F}));
    // The 1-bit page is inverted as it is, 0xF0 to 0x0F, and is not widened to 8 bits.
    EXPECT_EQ(out.bits, 1);
    // 16-bit gray to RGB.
    EXPECT_EQ(
        convert(RstHeader(1, 1, 16, 1, rst_color_type_gray()), {0x34, 0x12}, rst_color_type_rgb()),
        (std::vector<uint8_t>{0x34, 0x12, 0x34, 0x12, 0x34, 0x12}));
    // CMY and CMYK to RGB.
    EXPECT_EQ(
        convert(RstHeader(1, 1, 8, 3, rst_color_type_cmy()), {245, 235, 225}, rst_color_type_rgb()),
        (std::vector<uint8_t>{10, 20, 30}));
    // Black is added to each ink before the complement: 255 - (10 + 5) = 240, 255 - (20 + 5) = 230
    // and 255 - (30 + 5) = 220.
    EXPECT_EQ(convert(RstHeader(1, 1, 8, 4, rst_color_type_cmyk()), {10, 20, 30, 5},
                      rst_color_type_rgb()),
              (std::vector<uint8_t>{240, 230, 220}));
}

TEST(Dispatcher, CmykConversions) {
    // Black takes the part the three inks share. For (100, 50, 25) the complements are 155, 205
    // and 230; the smallest, 155, becomes K, which leaves 0, 50 and 75. Pure red shares nothing,
    // so its K is 0.
    EXPECT_EQ(convert(RstHeader(2, 1, 8, 3, rst_color_type_rgb()), {255, 0, 0, 100, 50, 25},
                      rst_color_type_cmyk()),
              (std::vector<uint8_t>{0, 255, 255, 0, 0, 50, 75, 155}));
    // Full black alone and full cyan, magenta and yellow without black both end at gray 0; the sum
    // of the inks is clipped there.
    EXPECT_EQ(convert(RstHeader(3, 1, 8, 4, rst_color_type_cmyk()),
                      {0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0}, rst_color_type_gray()),
              (std::vector<uint8_t>{255, 0, 0}));
    // Reversed gray counts ink instead of light, so no ink is 0 and full black is 255.
    EXPECT_EQ(convert(RstHeader(2, 1, 8, 4, rst_color_type_cmyk()), {0, 0, 0, 0, 0, 0, 0, 255},
                      rst_color_type_gray_reverse()),
              (std::vector<uint8_t>{0, 255}));
}

TEST(Dispatcher, ColormappedPagesKeepTheirIndices) {
    // The page has one sample per pixel, an index; the RGB type describes the palette entries.
    RstHeader h(4, 1, 8, 1, rst_color_type_rgb());
    const uint8_t palette[6] = {255, 0, 0, 0, 255, 0};
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2, palette));
    RstHeader out;
    // The line must come back as it went in, because the new gray palette carries the change.
    // Converting the indices as well would apply it twice.
    EXPECT_EQ(convert(h, {0, 1, 1, 0}, rst_color_type_gray(), &out),
              (std::vector<uint8_t>{0, 1, 1, 0}));
    ASSERT_TRUE(out.has_colormap());
    EXPECT_EQ(out.colormap->components(), 1);
    EXPECT_EQ(out.colormap->entries(), 2);
    // Pure red and pure green leave just their own weights: 0.2126 * 255 = 54 and 0.7152 * 255 =
    // 182.
    EXPECT_EQ(out.colormap->values()[0], 54);
    EXPECT_EQ(out.colormap->values()[1], 182);
    EXPECT_EQ(out.color_type, rst_color_type_gray());
}

TEST(Dispatcher, OneBitPages) {
    // A 1-bit page with a two-colour palette becomes gray by its palette.
    RstHeader h(8, 1, 1, 1, rst_color_type_rgb());
    const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2, palette));
    RstHeader out;
    // The bits stay indices here too: 0 still points at black and 1 at white, now in a palette of
    // one component.
    EXPECT_EQ(convert(h, {0xA5}, rst_color_type_gray(), &out), (std::vector<uint8_t>{0xA5}));
    EXPECT_EQ(out.bits, 1);
    EXPECT_EQ(out.colormap->values()[0], 0);
    EXPECT_EQ(out.colormap->values()[1], 255);
    // 1-bit reversed gray to gray is the complement.
    EXPECT_EQ(convert(RstHeader(8, 1, 1, 1, rst_color_type_gray_reverse()), {0xA5},
                      rst_color_type_gray()),
              (std::vector<uint8_t>{0x5A}));
    // 1-bit gray has no matrix conversion to RGB.
    QuietScope quiet;
    // The refusal reports -3 and leaves the reader to the test.
    auto* r = TestLinesReader::create(RstHeader(8, 1, 1, 1, rst_color_type_gray()), {{0xA5}});
    EXPECT_EQ(RstTransformColorTo::create(r, rst_color_type_rgb()), nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    r->end();
}

TEST(Dispatcher, GrayToCmykAndLstar) {
    std::vector<uint8_t> cmyk =
        convert(RstHeader(3, 1, 8, 1, rst_color_type_gray()), {0, 100, 255}, rst_color_type_cmyk());
    // Gray uses black ink alone: K is 255 minus the gray value, so 100 gives 155 and the other
    // inks stay 0.
    EXPECT_EQ(cmyk, (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 155, 0, 0, 0, 0}));
    std::vector<uint8_t> l = convert(RstHeader(3, 1, 8, 1, rst_color_type_gray()), {0, 128, 255},
                                     rst_color_type_lstar());
    EXPECT_EQ(l, (std::vector<uint8_t>{0, 138, 255}));
    std::vector<uint8_t> back = convert(RstHeader(3, 1, 8, 1, rst_color_type_lstar()),
                                        {0, 138, 255}, rst_color_type_gray());
    EXPECT_EQ(back[0], 0);
    // Both directions round to 8 bits, so a middle value may come back one step off, while the
    // ends must be exact.
    EXPECT_NEAR(back[1], 128, 1);
    EXPECT_EQ(back[2], 255);
}

TEST(Dispatcher, ChainsAndFailures) {
    QuietScope quiet;
    // HSL to L*: HSL to RGB, RGB to ICC Lab, L* selection.
    auto* r = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_hsl()),
                                      {std::vector<uint8_t>{0, 0, 255, 0, 0, 0}});
    RstRoot* node = RstTransformColorTo::create(r, rst_color_type_lstar());
    ASSERT_NE(node, nullptr);
    // Three steps: selection of L* over the ICC Lab conversion (its four
    // stages fused into one node for 8-bit RGB) over HSL to RGB over the
    // input.
    ASSERT_NE(dynamic_cast<RstSelectChannel*>(node), nullptr);
    RstRoot* lab = node->inputs().front();
    ASSERT_NE(dynamic_cast<RstTransformColorSRGBToITULAB*>(lab), nullptr);
    EXPECT_EQ(chain_length(lab, r), 2);
    RstRoot* hsl = lab;
    // Walks down to the node that reads directly from the input, which must be the first
    // conversion applied. The loop relies on the chain reaching r, as the count above has checked.
    while (hsl->inputs().front() != r) {
        hsl = hsl->inputs().front();
    }
    EXPECT_NE(dynamic_cast<RstTransformColorHSLToRGB*>(hsl), nullptr);
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(node));
    // With saturation 0 the lightness alone decides: 255 is white, L* 255, and 0 is black, L* 0.
    EXPECT_EQ(lines[0], (std::vector<uint8_t>{255, 0}));
    node->end();

    auto* rgb = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_rgb()),
                                        {std::vector<uint8_t>(6, 0)});
    EXPECT_EQ(RstTransformColorTo::create(rgb, rst_color_type_none()), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    // A colour type object made here, not fetched from one of the rst_color_type functions, is
    // unknown to the dispatcher. It is refused with -304 both as a target and, further down, as
    // the type of the source.
    RstLABColorType stranger;
    EXPECT_EQ(RstTransformColorTo::create(rgb, &stranger), nullptr);
    EXPECT_EQ(quiet.last_status(), -304);
    // A missing input is reported with the same -2 as a target of no colour type.
    EXPECT_EQ(RstTransformColorTo::create(nullptr, rst_color_type_rgb()), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    rgb->end();

    auto* unknown =
        TestLinesReader::create(RstHeader(2, 1, 8, 3, &stranger), {std::vector<uint8_t>(6, 0)});
    EXPECT_EQ(RstTransformColorTo::create(unknown, rst_color_type_rgb()), nullptr);
    EXPECT_EQ(quiet.last_status(), -304);
    unknown->end();

    auto* g16 = TestLinesReader::create(RstHeader(2, 1, 16, 1, rst_color_type_gray()),
                                        {std::vector<uint8_t>(4, 0)});
    // The dispatcher finds a route for gray to L*, but not for 16-bit samples; that shows as -50
    // instead of the -304 of an unknown type.
    EXPECT_EQ(RstTransformColorTo::create(g16, rst_color_type_lstar()), nullptr);
    EXPECT_EQ(quiet.last_status(), -50);
    g16->end();
}

TEST(Dispatcher, DefaultObserverThrowsAndLeavesTheInput) {
    auto* r = TestLinesReader::create(RstHeader(2, 1, 16, 1, rst_color_type_gray()),
                                      {std::vector<uint8_t>(4, 0)});
    // Without a QuietScope the same refusal arrives as an exception, and the input must survive it
    // so that it can still be ended.
    EXPECT_THROW(RstTransformColorTo::create(r, rst_color_type_lstar()), RstStatus);
    r->end();
}

} // namespace
