// A page laid out as its DIB while its rows arrive equals the DIB made from
// the whole page afterwards, however the rows are split.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/twain/global_memory.h"
#include "platform/twain/source_page.h"

namespace {

// Copies the whole block, so comparing two results takes in headers, padding and size alike. The
// pointer holds only between lock and unlock, hence the copy. h must not be null and stays the
// caller's to free.
std::vector<uint8_t> BlockBytes(HGLOBAL h) {
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> bytes(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return bytes;
}

kv::twain::SourcePage ScannerPage(int width, int height, int bits) {
    kv::twain::SourcePage page;
    page.width = width;
    page.height = height;
    page.bits = bits;
    page.rowBytes = kv::twain::SourceRowBytes(width, bits);
    page.bytes.resize(page.rowBytes * size_t(height));
    // 13 is odd, so 256 bytes in a row all differ: 5, 18, 31 and so on, wrapping past 255. A byte
    // put in the wrong place therefore changes the DIB.
    for (size_t i = 0; i < page.bytes.size(); ++i)
        page.bytes[i] = uint8_t(i * 13 + 5);
    // Unequal, so that swapping the two resolutions would show. Finish gets the same pair in the
    // tests that compare DIBs.
    page.xdpi = 300;
    page.ydpi = 150;
    return page;
}

TEST(SourcePageDibBuilder, RowsSplitAnywhereGiveTheDibOfTheWholePage) {
    struct Case {
        int width, height, bits;
    };
    // Widths that leave padding and, for 1 bit, bits past the width.
    const Case cases[] = {{13, 4, 1}, {5, 3, 8}, {7, 5, 24}, {33, 2, 1}, {4, 3, 24}};
    for (const Case& c : cases) {
        kv::twain::SourcePage whole = ScannerPage(c.width, c.height, c.bits);
        HGLOBAL reference = kv::twain::SourcePageToDib(whole);
        ASSERT_NE(reference, nullptr);
        const std::vector<uint8_t> want = BlockBytes(reference);
        GlobalFree(reference);
        // The sizes fall below, on and above a row: the 5 by 3 gray page has rows of 5 bytes, so
        // pieces of 1, 2, 4, 5, 6 and 15. A case whose row is one byte long would give a piece of
        // 0 and an endless loop.
        for (size_t piece : {size_t(1), size_t(2), whole.rowBytes - 1, whole.rowBytes,
                             whole.rowBytes + 1, whole.bytes.size()}) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, pieces of " << piece);
            kv::twain::SourcePageDibBuilder builder;
            ASSERT_TRUE(builder.Begin(c.width, c.height, c.bits));
            for (size_t at = 0; at < whole.bytes.size(); at += piece) {
                // Checked before each piece, so it also fails if the page counts as complete with
                // bytes still to come.
                EXPECT_FALSE(builder.Complete());
                ASSERT_TRUE(
                    builder.Put(whole.bytes.data() + at, std::min(piece, whole.bytes.size() - at)));
            }
            kv::twain::SourcePage page;
            ASSERT_TRUE(builder.Finish(&page, 300, 150));
            EXPECT_TRUE(kv::twain::SourcePageValid(page));
            // Finish puts the page in dib and leaves bytes empty; SourcePageTakeDib then empties
            // dib and passes the block to the caller, who frees it.
            EXPECT_TRUE(page.bytes.empty());
            HGLOBAL dib = kv::twain::SourcePageTakeDib(page);
            ASSERT_NE(dib, nullptr);
            EXPECT_FALSE(page.dib);
            EXPECT_EQ(BlockBytes(dib), want);
            GlobalFree(dib);
        }
    }
}

// A 24-bit page sent as its red, green and blue planes, in any order and
// split anywhere, is the DIB of the same page sent as RGB rows.
TEST(SourcePageDibBuilder, PlanesInAnyOrderGiveTheDibOfTheRgbPage) {
    const int width = 7, height = 5; // rows of 21 bytes: padding of 3
    kv::twain::SourcePage whole = ScannerPage(width, height, 24);
    HGLOBAL reference = kv::twain::SourcePageToDib(whole);
    ASSERT_NE(reference, nullptr);
    const std::vector<uint8_t> want = BlockBytes(reference);
    GlobalFree(reference);
    std::vector<uint8_t> planes[3];
    // Rows of 7 pixels take 21 bytes, a multiple of 3, so the colour of byte i is i % 3 across row
    // ends too: byte 21 opens the second row and is red again. Each plane gets 35 bytes.
    for (size_t i = 0; i < whole.bytes.size(); ++i)
        planes[i % 3].push_back(whole.bytes[i]);
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (const auto& order : orders) {
        // A plane's rows are 7 bytes, so pieces of 6 and 8 drift across the row ends.
        for (size_t piece : {size_t(1), size_t(width) - 1, size_t(width) + 1, planes[0].size()}) {
            SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]
                                            << ", pieces of " << piece);
            kv::twain::SourcePageDibBuilder builder;
            ASSERT_TRUE(builder.Begin(width, height, 24));
            for (int c : order) {
                ASSERT_TRUE(builder.BeginPlane(c));
                const std::vector<uint8_t>& plane = planes[c];
                for (size_t at = 0; at < plane.size(); at += piece) {
                    EXPECT_FALSE(builder.Complete());
                    ASSERT_TRUE(builder.Put(plane.data() + at, std::min(piece, plane.size() - at)));
                }
            }
            kv::twain::SourcePage page;
            ASSERT_TRUE(builder.Finish(&page, 300, 150));
            HGLOBAL dib = kv::twain::SourcePageTakeDib(page);
            ASSERT_NE(dib, nullptr);
            EXPECT_EQ(BlockBytes(dib), want);
            GlobalFree(dib);
        }
    }
}

// Planes make a page only whole, each once, of a 24-bit page.
TEST(SourcePageDibBuilder, RefusesPlanesThatDoNotMakeAPage) {
    const uint8_t bytes[6] = {};
    kv::twain::SourcePageDibBuilder builder;
    ASSERT_TRUE(builder.Begin(3, 2, 8));
    EXPECT_FALSE(builder.BeginPlane(0)) << "a gray page has no planes";
    ASSERT_TRUE(builder.Begin(3, 2, 24));
    ASSERT_TRUE(builder.Put(bytes, 1));
    EXPECT_FALSE(builder.BeginPlane(0)) << "rows have begun";
    // Begin starts over and drops the byte put as a row, so planes are allowed again.
    ASSERT_TRUE(builder.Begin(3, 2, 24));
    EXPECT_FALSE(builder.BeginPlane(3));
    ASSERT_TRUE(builder.BeginPlane(1));
    EXPECT_FALSE(builder.Put(bytes, 7)) << "one byte past the plane";
    // The refused piece of 7 must have counted for nothing: 5 here and 1 below make the plane's 3
    // * 2 = 6 bytes.
    ASSERT_TRUE(builder.Put(bytes, 5));
    EXPECT_FALSE(builder.BeginPlane(0)) << "the plane before is a byte short";
    ASSERT_TRUE(builder.Put(bytes, 1));
    EXPECT_FALSE(builder.BeginPlane(1)) << "green again";
    ASSERT_TRUE(builder.BeginPlane(2));
    ASSERT_TRUE(builder.Put(bytes, 6));
    kv::twain::SourcePage page;
    EXPECT_FALSE(builder.Finish(&page, 300, 300)) << "red is missing";
    // A refused Finish loses nothing; the missing plane can follow and the page completes.
    ASSERT_TRUE(builder.BeginPlane(0));
    ASSERT_TRUE(builder.Put(bytes, 6));
    EXPECT_TRUE(builder.Finish(&page, 300, 300));
    EXPECT_TRUE(kv::twain::SourcePageValid(page));
}

// A refusal changes nothing in the builder: of 3 * 2 = 6 bytes, 7 are refused, 5 taken, 2 refused
// as 5 + 2 passes the end, and 1 completes the page.
TEST(SourcePageDibBuilder, RefusesBytesPastThePageAndAnUnfinishedPage) {
    kv::twain::SourcePageDibBuilder builder;
    EXPECT_FALSE(builder.Begin(0, 3, 8));
    EXPECT_FALSE(builder.Begin(3, 3, 4));
    ASSERT_TRUE(builder.Begin(3, 2, 8));
    const uint8_t bytes[7] = {};
    EXPECT_FALSE(builder.Put(bytes, 7)) << "one byte past the last row";
    ASSERT_TRUE(builder.Put(bytes, 5));
    kv::twain::SourcePage page;
    EXPECT_FALSE(builder.Finish(&page, 300, 300)) << "a row is still missing a byte";
    EXPECT_FALSE(page.dib);
    EXPECT_FALSE(builder.Put(bytes, 2));
    ASSERT_TRUE(builder.Put(bytes, 1));
    EXPECT_TRUE(builder.Finish(&page, 300, 300));
    EXPECT_TRUE(page.dib);
}

} // namespace
