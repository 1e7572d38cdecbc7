/*
 * Checks colour reversal and palette conversion on tiny pages whose results can be worked out by
 * hand. A test wraps an in-memory reader in the node under test, looks at the header the node
 * reports and, where the samples matter, drains it. After a successful create the test ends just
 * the outermost node. After a refusal the input still belongs to the test, which may try it again
 * and must end it. Refusals are checked under a QuietScope, because the default observer turns a
 * report into an exception.
 */
#include "imaging/color/reverse_color.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_colormap_to.h"
#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drains the node to its end although just the first line is kept; a node without lines gives an
// empty vector.
std::vector<uint8_t> first_line(RstRoot* node) {
    auto lines = read_all_lines(*dynamic_cast<RstRead*>(node));
    return lines.empty() ? std::vector<uint8_t>{} : lines[0];
}

TEST(Reversal, RgbAndGray) {
    auto* rgb =
        TestLinesReader::create(RstHeader(1, 1, 8, 3, rst_color_type_rgb()), {{10, 20, 30}});
    // A null target lets the create pick the reversed type itself, here CMY for RGB.
    RstRoot* cmy = RstReverseRGB::create(rgb, nullptr);
    ASSERT_NE(cmy, nullptr);
    EXPECT_EQ(RstHeader(*cmy).color_type, rst_color_type_cmy());
    // Reversal subtracts from the 8-bit maximum: 255 - 10 = 245, 255 - 20 = 235 and 255 - 30 =
    // 225.
    EXPECT_EQ(first_line(cmy), (std::vector<uint8_t>{245, 235, 225}));
    cmy->end();
    auto* rgb16 = TestLinesReader::create(RstHeader(1, 1, 16, 3, rst_color_type_rgb()),
                                          {{0x34, 0x12, 0, 0, 0xFF, 0xFF}});
    RstRoot* cmy16 = RstReverseRGB::create(rgb16, nullptr);
    std::vector<uint8_t> v = first_line(cmy16);
    // Samples are stored low byte first, so 0x34, 0x12 is 4660 and its reversal is 60875; taking
    // the complement over the full 16 bits also turns 0xFFFF into 0.
    EXPECT_EQ(v[0] | v[1] << 8, 65535 - 0x1234);
    EXPECT_EQ(v[4] | v[5] << 8, 0);
    cmy16->end();

    auto* l1 = TestLinesReader::create(RstHeader(8, 1, 1, 1, rst_color_type_lstar()), {{0x0F}});
    RstRoot* rev = RstReverseGray::create(l1, nullptr);
    ASSERT_NE(rev, nullptr);
    EXPECT_EQ(RstHeader(*rev).color_type, rst_color_type_gray_reverse());
    EXPECT_EQ(first_line(rev), (std::vector<uint8_t>{0xF0}));
    rev->end();
}

// One input serves several refused creates in a row, so a refusal must leave it usable. An
// unsuitable source reports -3, while a target that is not the reversal of the source reports -2.
TEST(Reversal, Refusals) {
    QuietScope quiet;
    auto* l8 = TestLinesReader::create(RstHeader(2, 1, 8, 1, rst_color_type_lstar()), {{1, 2}});
    EXPECT_EQ(RstReverseGray::create(l8, nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    EXPECT_EQ(quiet.last_text(), "RstReverseGray::create() L* is supported only 1bit");
    EXPECT_EQ(RstReverseGray::create(l8, rst_color_type_none()), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    l8->end();
    auto* rgb = TestLinesReader::create(RstHeader(1, 1, 8, 3, rst_color_type_rgb()), {{1, 2, 3}});
    EXPECT_EQ(RstReverseRGB::create(rgb, rst_color_type_gray()), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    EXPECT_EQ(RstReverseGray::create(rgb, nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    rgb->end();
    auto* gray = TestLinesReader::create(RstHeader(3, 1, 8, 1, rst_color_type_gray()), {{1, 2, 3}});
    EXPECT_EQ(RstReverseRGB::create(gray, nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -3);
    gray->end();
}

TEST(Reversal, RunLengthLinesKeepTheirForm) {
    // One bilevel run-length line of 16 pixels: runs as pairs of 32-bit
    // first/last pixels, ended by a negative pair.
    std::vector<uint8_t> line(32, 0);
    // The runs fill 16 of the 32 bytes: pixels 2 to 5, then the negative pair that ends the line.
    int32_t runs[4] = {2, 5, -1, -1};
    std::memcpy(line.data(), runs, sizeof(runs));
    auto* r = TestLinesReader::create(
        RstHeader(16, 1, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL), {line});
    RstRoot* rev = RstReverseGray::create(r, nullptr);
    ASSERT_NE(rev, nullptr);
    // The check stops at the header: the encoding must stay run-length while the colour type
    // becomes reversed gray.
    RstHeader h(*rev);
    EXPECT_EQ(h.encoding_form, int(RST_ENCODE_RLE_BILEVEL));
    EXPECT_EQ(h.color_type, rst_color_type_gray_reverse());
    rev->end();
}

TEST(ColormapConversion, PaletteToGrayAndFailures) {
    RstHeader h(3, 1, 8, 1, rst_color_type_rgb());
    // The entries are white, black and blue. Blue becomes gray 18, since its weight of about 0.072
    // times 255 is 18.4.
    const uint8_t palette[9] = {255, 255, 255, 0, 0, 0, 0, 0, 255};
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 3, palette));
    auto* r = TestLinesReader::create(h, {{2, 1, 0}});
    RstRoot* node = RstTransformColormapTo::create(r, rst_color_type_gray(), nullptr);
    ASSERT_NE(node, nullptr);
    RstHeader out(*node);
    EXPECT_EQ(out.color_type, rst_color_type_gray());
    ASSERT_TRUE(out.has_colormap());
    EXPECT_EQ(out.colormap->bits(), 8);
    EXPECT_EQ(out.colormap->components(), 1);
    EXPECT_EQ(std::vector<uint8_t>(out.colormap->values(), out.colormap->values() + 3),
              (std::vector<uint8_t>{255, 0, 18}));
    // The pixels are indices and pass through unchanged; the conversion happens in the palette
    // alone.
    EXPECT_EQ(first_line(node), (std::vector<uint8_t>{2, 1, 0}));
    node->end();

    QuietScope quiet;
    // A page without a colormap has nothing to convert and is refused with -2.
    auto* plain = TestLinesReader::create(RstHeader(3, 1, 8, 1, rst_color_type_gray()), {{1}});
    EXPECT_EQ(RstTransformColormapTo::create(plain, rst_color_type_rgb(), nullptr), nullptr);
    EXPECT_EQ(quiet.last_status(), -2);
    plain->end();
}

} // namespace

namespace {

TEST(ColormapConversion, ThrowingReportLeavesNothingBehind) {
    // A 16-bit palette cannot become L*: the report throws from inside the
    // initiation, and neither the palette reader nor the node may leak.
    RstHeader h(2, 1, 8, 1, rst_color_type_gray());
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(16, 1, 2));
    auto* r = TestLinesReader::create(h, {{0, 1}});
    // No QuietScope is in place, so the report leaves create() as an exception, and the reader is
    // still the test's to end.
    EXPECT_THROW(RstTransformColormapTo::create(r, rst_color_type_lstar(), nullptr), RstStatus);
    r->end();
}

} // namespace
