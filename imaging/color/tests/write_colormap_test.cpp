/*
 * Drives one-row RGB images through the colormap writer and checks that the row's bytes become the
 * entries of a reference-counted RstColormap, and that unsuitable input is refused with a header
 * error.
 */
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/write_colormap.h"
#include "imaging/core/write_raw.h"

#include <gtest/gtest.h>

namespace {

class WriteColormap : public ::testing::Test {
protected:
    QuietScope quiet_;
};

TEST_F(WriteColormap, OneRowBecomesTheColormap) {
    std::vector<uint8_t> line(768);
    for (size_t i = 0; i < line.size(); ++i) {
        line[i] = uint8_t(i * 7);
    }
    // Declared outside the loop so that round 0 starts with an empty holder and round 1 with the
    // 256-entry colormap that round 0 left.
    RstCountedPtr<RstColormap> holder;
    RstColormap* kept = nullptr;
    for (int round = 0; round < 2; ++round) {
        auto* reader =
            TestLinesReader::create(RstHeader(256, 1, 8, 3, rst_color_type_rgb()), {line});
        RstWriteMemory* writer = RstWriteColormap::create(reader, holder);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(rst_drive_writer(*writer), 1);
        writer->end();
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->bits(), 8);
        EXPECT_EQ(holder->components(), 3);
        EXPECT_EQ(holder->entries(), 256);
        EXPECT_EQ(std::vector<uint8_t>(holder->values(), holder->values() + 768), line);
        if (round == 0) {
            kept = holder.get();
            // Byte 5 was 5 * 7 = 35, so round 1 can match the line only if the kept colormap is
            // really refilled.
            line[5] = 99;
        } else {
            EXPECT_EQ(holder.get(), kept) << "a fitting colormap is filled, not replaced";
        }
    }
}

TEST_F(WriteColormap, RefusesTallAndPaletteInput) {
    RstHeader palette(4, 1, 8, 1, rst_color_type_rgb());
    palette.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    // The first header has two rows; the second has one row but holds indices into a colormap.
    for (const RstHeader& h : {RstHeader(4, 2, 8, 3, rst_color_type_rgb()), palette}) {
        auto* reader = TestLinesReader::create(h, {});
        RstCountedPtr<RstColormap> holder;
        EXPECT_EQ(RstWriteColormap::create(reader, holder), nullptr);
        EXPECT_EQ(quiet_.last_status(), RST_E_HEADER);
        EXPECT_EQ(quiet_.last_text(), "RstWriteColormap::create()");
        reader->end();
    }
}

} // namespace
