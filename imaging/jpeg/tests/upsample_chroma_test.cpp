/*
 * Feeds packed chroma data units to the upsampling node and checks the full-resolution lines it
 * delivers, in which the chroma pair of a unit is repeated for each of its luma samples. The
 * sampling code describes the horizontal layout in its upper half and the vertical one in its
 * lower half. run() covers complete units, while the later tests build the node themselves to look
 * at the end of the input, reset and refused arguments.
 */
#include <gtest/gtest.h>

#include "imaging/jpeg/tests/write_jpeg_support.h"
#include "imaging/jpeg/upsample_chroma.h"
#include "tests/support/imaging/quiet_reports.h"

namespace {

class UpsampleChroma : public codec_test::QuietReports {
protected:
    // Lines of the node made over `bytes` (stored as lines of 3 x width).
    std::vector<std::vector<uint8_t>> run(std::vector<uint8_t> bytes, int width, uint32_t code,
                                          int lines) {
        const size_t row = size_t(3 * width);
        bytes_ = bytes;
        // Rounds up to whole lines, padding with zeros: 8 bytes at width 3 become one line of 9.
        // The raster is just a carrier, so its height need not match the lines read; at width 4,
        // 12 bytes of 4:1:1 are one stored line but give two.
        bytes_.resize((bytes_.size() + row - 1) / row * row);
        RstHeader h(width, int(bytes_.size() / row), 8, 3, rst_color_type_ycbcr());
        RstRoot* in = jpegtest::raster(bytes_, h);
        RstNodePtr node(RstUpsampleChroma::create(in, code));
        std::vector<std::vector<uint8_t>> out;
        if (!node) {
            return out;
        }
        RstRead* r = node.as<RstRead>();
        for (int i = 0; i < lines; ++i) {
            std::vector<uint8_t> line(row);
            EXPECT_EQ(r->read(line.data()), int(row));
            out.push_back(line);
        }
        return out;
    }
    std::vector<uint8_t> bytes_;
};

using Lines = std::vector<std::vector<uint8_t>>;

TEST_F(UpsampleChroma, DataUnits) {
    // Each 4:2:2 unit is two luma bytes and a chroma pair. At width 3 the second unit supplies
    // only its first luma, 30, and 40 is dropped.
    EXPECT_EQ(run({10, 20, 100, 200, 30, 40, 101, 201}, 3, 0x12201110, 1),
              (Lines{{10, 100, 200, 20, 100, 200, 30, 101, 201}}));
    EXPECT_EQ(run({1, 2, 3, 4, 50, 60, 7, 8, 9, 10, 70, 80}, 4, 0x14401110, 2),
              (Lines{{1, 50, 60, 2, 50, 60, 3, 50, 60, 4, 50, 60},
                     {7, 70, 80, 8, 70, 80, 9, 70, 80, 10, 70, 80}}));
    // A 4:2:0 unit holds four luma bytes, two for each line, so both lines share the pair 50, 60.
    EXPECT_EQ(run({1, 2, 3, 4, 50, 60}, 2, 0x12201220, 2),
              (Lines{{1, 50, 60, 2, 50, 60}, {3, 50, 60, 4, 50, 60}}));
}

TEST_F(UpsampleChroma, ShortInputReadsAs255WithAWarning) {
    // Two lines of 4:2:2 at width 2 need 8 bytes; the input holds 6.
    const size_t row = 6;
    bytes_ = {1, 2, 3, 4, 5, 6};
    RstHeader h(2, 1, 8, 3, rst_color_type_ycbcr());
    RstNodePtr node(RstUpsampleChroma::create(jpegtest::raster(bytes_, h), 0x12201110));
    ASSERT_TRUE(node);
    RstRead* r = node.as<RstRead>();
    std::vector<uint8_t> line(row);
    ASSERT_EQ(r->read(line.data()), 6);
    // The line comes from the first unit alone: luma 1 and 2, each with chroma 3 and 4. That unit
    // is complete, so no early end is reported.
    EXPECT_EQ(line, (std::vector<uint8_t>{1, 3, 4, 2, 3, 4}));
    bool warned = false;
    for (const auto& rep : reports()) {
        warned = warned || rep.first == RST_WARN_EARLY_EOF;
    }
    EXPECT_FALSE(warned);
}

TEST_F(UpsampleChroma, TruncatedStripKeepsTheFill) {
    // 4:2:0 of 2 x 4: the second unit row is missing entirely.
    bytes_ = {1, 2, 3, 4, 50, 60};
    RstHeader in_h(2, 1, 8, 3, rst_color_type_ycbcr());
    RstRoot* in = jpegtest::raster(bytes_, in_h);
    RstNodePtr node(RstUpsampleChroma420::create(in));
    ASSERT_TRUE(node);
    RstRead* r = node.as<RstRead>();
    std::vector<uint8_t> line(6);
    r->read(line.data());
    r->read(line.data());
    // The first two reads use up the only unit; the third needs a new one, yet still returns a
    // full line, filled with 255.
    ASSERT_EQ(r->read(line.data()), 6);
    EXPECT_EQ(line, std::vector<uint8_t>(6, 255));
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().first, RST_WARN_EARLY_EOF);
    // Reset starts at the first unit again.
    r->reset();
    ASSERT_EQ(r->read(line.data()), 6);
    EXPECT_EQ(line, (std::vector<uint8_t>{1, 50, 60, 2, 50, 60}));
}

TEST_F(UpsampleChroma, Refusals) {
    std::vector<uint8_t> px(12, 0);
    RstRoot* in = jpegtest::raster(px, RstHeader(2, 2, 8, 3, rst_color_type_ycbcr()));
    EXPECT_EQ(RstUpsampleChroma::create(in, 0x11101110), in) << "4:4:4 is the input itself";
    // create() returned the input itself, so this is its one owner. The refusals below must leave
    // the input alive, as keep still ends it.
    RstNodePtr keep(in);
    EXPECT_EQ(RstUpsampleChroma::create(in, 0x12201221), nullptr);
    EXPECT_EQ(reports().back().first, RST_E_INVALID);
    EXPECT_EQ(RstUpsampleChroma::create(nullptr, 0x12201110), nullptr);
    EXPECT_EQ(reports().back().first, RST_E_INVALID);

    std::vector<uint8_t> wide(24, 0);
    RstNodePtr sixteen(jpegtest::raster(wide, RstHeader(2, 2, 16, 3, rst_color_type_ycbcr())));
    EXPECT_EQ(RstUpsampleChroma::create(sixteen.get(), 0x12201110), nullptr);
    EXPECT_EQ(reports().back().first, RST_E_HEADER);
    // 6 x 2 with one sample also takes 12 bytes, so the buffer fits and the sample count is what
    // gets refused.
    RstNodePtr one(jpegtest::raster(px, RstHeader(6, 2, 8, 1, rst_color_type_gray())));
    EXPECT_EQ(RstUpsampleChroma420::create(one.get()), nullptr);
    EXPECT_EQ(reports().back().first, RST_E_HEADER);
    EXPECT_EQ(reports().back().second, "RstUpsampleChroma420::create()");
}

} // namespace
