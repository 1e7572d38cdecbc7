/*
 * Pins down the byte-level behaviour the TWAIN layer builds on: record layouts, the global memory
 * calls, one-value containers and the bitmap blocks made by DibWriter. After the layout test, the
 * checks lock a block, look at its raw bytes, then unlock and free it. Expected values are fixed
 * numbers, so a change of packing or rounding shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/twain/dib.h"
#include "platform/twain/global_memory.h"
#include "platform/twain/one_value.h"
#include "platform/twain/twain.h"

namespace {

TEST(TwainLayout, RecordSizesFollowTheStandardPacking) {
    EXPECT_EQ(sizeof(TW_IDENTITY), 156u);
    EXPECT_EQ(sizeof(TW_ONEVALUE), 6u);
    EXPECT_EQ(sizeof(TW_FIX32), 4u);
    EXPECT_EQ(sizeof(TW_STATUS), 4u);
    EXPECT_EQ(sizeof(TW_PENDINGXFERS), 6u);
    EXPECT_EQ(sizeof(TW_IMAGEINFO), 42u);
    EXPECT_EQ(offsetof(TW_IDENTITY, Version), 4u);
    EXPECT_EQ(offsetof(TW_IDENTITY, SupportedGroups), 50u);
    EXPECT_EQ(offsetof(TW_IDENTITY, Manufacturer), 54u);
}

TEST(GlobalMemory, BlocksKeepSizeZeroFillAndRefuseDeadHandles) {
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 100u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0) << i;
    // A second lock gives the same address and raises the count to two, so the first unlock
    // reports non-zero and the second zero.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_NE(GlobalUnlock(h), 0); // still locked once
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalFree(h), nullptr);

    int notABlock[8] = {};
    EXPECT_EQ(GlobalLock(notABlock), nullptr);
    EXPECT_EQ(GlobalSize(notABlock), 0u);
    // A refused free returns the handle it was given; a successful one returns null.
    EXPECT_EQ(GlobalFree(notABlock), static_cast<HGLOBAL>(notABlock));
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalAlloc(GHND, size_t{1} << 50), nullptr);
}

TEST(OneValue, Fix32TravelsInTheItemWithWholeFirst) {
    TW_FIX32 f{-2, 0x8000};
    HGLOBAL h = kv::twain::MakeOneValue(TWTY_FIX32, kv::twain::Fix32Bits(f));
    ASSERT_NE(h, nullptr);
    auto* raw = static_cast<unsigned char*>(GlobalLock(h));
    TW_FIX32 inPlace;
    // Offset 2 skips the 16-bit ItemType. On a little-endian machine the item word for -1.5 is
    // 0x8000FFFE, so Whole (0xFFFE) comes first in memory.
    std::memcpy(&inPlace, raw + 2, 4);
    GlobalUnlock(h);
    EXPECT_EQ(inPlace.Whole, -2);
    EXPECT_EQ(inPlace.Frac, 0x8000);
    TW_UINT16 type = 0;
    TW_UINT32 item = 0;
    ASSERT_TRUE(kv::twain::ReadOneValue(h, &type, &item));
    EXPECT_EQ(type, TWTY_FIX32);
    EXPECT_DOUBLE_EQ(kv::twain::Fix32ToDouble(kv::twain::Fix32FromBits(item)), -1.5);
    GlobalFree(h);
}

TEST(Dib, HeaderPaletteAndBottomUpRows) {
    struct Case {
        int bits;
        int width;
        size_t stride;
        size_t colours;
    };
    // Rows are padded to four bytes: 13 pixels at 1 bit need 2 bytes and take 4, 33 need 5 and
    // take 8, and 3 pixels at 24 bits need 9 and take 12.
    const Case cases[] = {{1, 13, 4, 2}, {8, 5, 8, 256}, {24, 3, 12, 0}, {1, 33, 8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        kv::twain::DibWriter w;
        ASSERT_TRUE(w.Create(c.width, 3, c.bits, 300, 150));
        EXPECT_EQ(w.Stride(), c.stride);
        w.Row(0)[0] = 0xAB; // top row
        HGLOBAL h = w.Release();
        ASSERT_NE(h, nullptr);
        auto* base = static_cast<unsigned char*>(GlobalLock(h));
        kv::twain::BitmapInfoHeader hdr;
        std::memcpy(&hdr, base, sizeof hdr);
        EXPECT_EQ(hdr.biSize, 40u);
        EXPECT_EQ(hdr.biWidth, c.width);
        EXPECT_EQ(hdr.biHeight, 3);
        EXPECT_EQ(hdr.biBitCount, c.bits);
        // Dots per inch divided by 0.0254, rounded to nearest: 300 gives 11811.02 and 150 gives
        // 5905.51.
        EXPECT_EQ(hdr.biXPelsPerMeter, 11811);
        EXPECT_EQ(hdr.biYPelsPerMeter, 5906);
        EXPECT_EQ(hdr.biClrUsed, c.colours);
        // For the 8-bit case this is 40 + 256 * 4 + 3 * 8 = 1088 bytes.
        EXPECT_EQ(GlobalSize(h), 40 + c.colours * 4 + 3 * c.stride);
        if (c.colours) {
            // Entry 0 black, last entry white.
            EXPECT_EQ(base[40], 0);
            EXPECT_EQ(base[40 + (c.colours - 1) * 4], 255);
        }
        // The top row is stored last.
        EXPECT_EQ(base[40 + c.colours * 4 + 2 * c.stride], 0xAB);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    kv::twain::DibWriter bad;
    EXPECT_FALSE(bad.Create(10, 10, 4, 300, 300));
    EXPECT_EQ(kv::twain::PelsPerMeter(72), 2835);
}

} // namespace
