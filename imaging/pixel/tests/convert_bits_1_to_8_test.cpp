// Widening of 1-bit rasters to 8 bits per sample.
#include "imaging/pixel/convert_bits_1_to_8.h"

#include <gtest/gtest.h>

#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

TEST(ConvertBits1To8, ExpandsEverySampleMostSignificantBitFirst) {
    // Three samples per pixel, width 4: twelve samples in 1.5 bytes.
    Raster bits(4, 2, 1, 3);
    // The first line, 0xA5 0xC0, reads 1010 0101 1100; each 0 becomes 10 and each 1 becomes 200.
    // The low four bits of every second byte are padding and must produce no samples, and the next
    // line starts on a new byte.
    bits.bytes = {0xA5, 0xC0, 0x0F, 0x30};
    RstNodePtr wide(RstConvertBits1To8::create(kv::test::raster_reader(bits), 10, 200));
    ASSERT_TRUE(wide);
    RstHeader h(*wide.get());
    EXPECT_EQ(h.bits, 8);
    EXPECT_EQ(h.samples, 3);
    Raster out = kv::test::drain(wide.get());
    const std::vector<uint8_t> expect{200, 10, 200, 10, 10,  200, 10,  200, 200, 200, 10,  10,
                                      10,  10, 10,  10, 200, 200, 200, 200, 10,  10,  200, 200};
    EXPECT_EQ(out.bytes, expect);
    EXPECT_EQ(static_cast<RstRead*>(wide.get())->line_bytes(), 12);
}

TEST(ConvertBits1To8, EightBitReturnedPaletteKeptAndRefusals) {
    StatusRecorder status;
    Raster gray(3, 1, 8, 1);
    RstRoot* in = kv::test::raster_reader(gray);
    // Input that already has 8 bits comes back as the same node, so it is ended only once.
    EXPECT_EQ(RstConvertBits1To8::create(in, 0, 255), in);
    in->end();

    Raster pal(9, 1, 1, 1);
    pal.bytes = {0x80, 0x80};
    pal.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    in = kv::test::raster_reader(pal);
    // Palette samples are indices, so widening must leave them as 0 and 1. Other output values are
    // refused with -2, and the input stays usable for the accepted call that follows.
    EXPECT_EQ(RstConvertBits1To8::create(in, 0, 255), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstConvertBits1To8::create()"));
    RstNodePtr kept(RstConvertBits1To8::create(in, 0, 1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(RstHeader(*kept.get()).colormap.get(), pal.header.colormap.get());
    // The ninth sample comes from the top bit of the second byte.
    EXPECT_EQ(kv::test::drain(kept.get()).bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 1}));

    // A depth of 4 bits is neither widened nor passed through.
    Raster deep(3, 1, 4, 1);
    in = kv::test::raster_reader(deep);
    EXPECT_EQ(RstConvertBits1To8::create(in, 0, 255), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstConvertBits1To8::create()"));
    in->end();
    EXPECT_EQ(RstConvertBits1To8::create(nullptr, 0, 255), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstConvertBits1To8::create()"));
}

} // namespace
