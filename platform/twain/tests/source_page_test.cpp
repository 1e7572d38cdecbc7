// A page laid out as its DIB while its rows arrive equals the DIB made from
// the whole page afterwards, however the rows are split.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/twain/global_memory.h"
#include "platform/twain/source_page.h"

namespace {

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
    for (size_t i = 0; i < page.bytes.size(); ++i)
        page.bytes[i] = uint8_t(i * 13 + 5);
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
        for (size_t piece : {size_t(1), size_t(2), whole.rowBytes - 1, whole.rowBytes,
                             whole.rowBytes + 1, whole.bytes.size()}) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, pieces of " << piece);
            kv::twain::SourcePageDibBuilder builder;
            ASSERT_TRUE(builder.Begin(c.width, c.height, c.bits));
            for (size_t at = 0; at < whole.bytes.size(); at += piece) {
                EXPECT_FALSE(builder.Complete());
                ASSERT_TRUE(
                    builder.Put(whole.bytes.data() + at, std::min(piece, whole.bytes.size() - at)));
            }
            kv::twain::SourcePage page;
            ASSERT_TRUE(builder.Finish(&page, 300, 150));
            EXPECT_TRUE(kv::twain::SourcePageValid(page));
            EXPECT_TRUE(page.bytes.empty());
            HGLOBAL dib = kv::twain::SourcePageTakeDib(page);
            ASSERT_NE(dib, nullptr);
            EXPECT_FALSE(page.dib);
            EXPECT_EQ(BlockBytes(dib), want);
            GlobalFree(dib);
        }
    }
}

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
