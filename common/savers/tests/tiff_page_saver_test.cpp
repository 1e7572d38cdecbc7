/*
 * Saves three pages through one saver, then follows the file's directory chain from the header's
 * offset at byte 4 until a next-directory offset reads 0. The bytes are read directly, without a
 * TIFF library, so the test checks the layout itself.
 */
#include "common/savers/tiff_page_saver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/savers/tests/saver_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using saver_test::FixedClock;
using saver_test::test_dib;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(TiffPageSaver, OneFileForTheEventWithOneIFDPerPage) {
    kv::test::TempDir temp("kv-tiffsaver");
    const std::string& dir = temp.path();
    FixedClock clock;
    TW_IMAGEINFO info{};
    {
        CTiffPageSaver saver(&clock);
        ASSERT_TRUE(saver.SetFolder(dir));
        for (int i = 0; i < 3; ++i) {
            // Only the middle page is 24-bit. At 250 rows a page is taller than the 100 rows
            // expected in a strip, so the strip check below cannot pass by holding the whole page.
            HGLOBAL dib = test_dib(40, 250, i == 1 ? 24 : 8, 100, 3);
            ASSERT_TRUE(saver.SavePage(dib, info)) << i;
            GlobalFree(dib);
        }
        EXPECT_TRUE(saver.Finish());
        ASSERT_EQ(saver.WrittenFiles().size(), 1u);
        EXPECT_EQ(fs::path(saver.WrittenFiles()[0]).filename(), "120314101507-001.tif");
    }
    std::vector<uint8_t> b = kv::test::read_bytes(dir + "/120314101507-001.tif");
    ASSERT_GT(b.size(), 8u);
    EXPECT_EQ(b[0], 0x49);
    EXPECT_EQ(b[1], 0x49);
    int pages = 0;
    for (uint32_t ifd = le32(b, 4); ifd != 0; ++pages) {
        ASSERT_LT(ifd + 2, b.size());
        uint16_t n = le16(b, ifd);
        for (uint16_t i = 0; i < n; ++i) {
            // Entries are 12 bytes long and follow a 2-byte count, with the value 8 bytes in: for
            // a directory at 8, entry 1 starts at 22 and its value at 30.
            size_t e = ifd + 2 + 12 * size_t(i);
            if (le16(b, e) == 278) {
                EXPECT_EQ(le32(b, e + 8), 100u) << "RowsPerStrip is the x resolution";
            }
            if (le16(b, e) == 259) {
                EXPECT_EQ(le16(b, e + 8), 1) << "no compression";
            }
        }
        ifd = le32(b, ifd + 2 + 12 * size_t(n));
    }
    EXPECT_EQ(pages, 3);
}

} // namespace
