// A page-sized raster from memory to a file, the way the scan program saves
// a page: memory reader, raw writer, buffered file storage.
#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/write_raw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "imaging/core/tests/storage_test_support.h"

namespace {

// Letter size at 600 dpi is 5100 by 6600 pixels, so a row takes 15300 bytes and the page
// 100,980,000.
TEST(RasterFile, LetterPageAt600DpiIsWrittenByteIdentical) {
    constexpr int kWidth = 5100, kHeight = 6600, kRow = kWidth * 3;
    std::vector<uint8_t> page(size_t(kRow) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = page.data() + size_t(y) * kRow;
        for (int x = 0; x < kRow; ++x) {
            // Rows differ by 13 and the x >> 8 term breaks the repeat every 256 bytes, so shifted
            // or swapped data shows up.
            row[x] = uint8_t(x * 7 + y * 13 + (x >> 8));
        }
    }
    ScratchDir dir;
    std::string path = dir.file("page.rgb");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    {
        // The block ends the writer and closes the storage before the file is opened again, so no
        // buffered bytes are missing.
        BufferedFileOutputStorage file(f);
        RstRoot* reader = RstReadRawFromByteArray::create(
            page.data(), RstHeader(kWidth, kHeight, 8, 3, rst_color_type_rgb()), kRow, false,
            false);
        RstWriteRaw* writer = RstWriteRaw::create(reader, &file, kRow, false, false);
        ASSERT_TRUE(writer);
        EXPECT_EQ(rst_drive_writer(*writer), 1);
        writer->end();
        file.close();
        // Asked after close(), so that a failure while writing the last buffered bytes counts too.
        EXPECT_FALSE(file.io_failed());
    }
    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::vector<uint8_t> row(kRow);
    for (int y = 0; y < kHeight; ++y) {
        ASSERT_EQ(std::fread(row.data(), 1, kRow, in), size_t(kRow)) << "row " << y;
        ASSERT_EQ(std::memcmp(row.data(), page.data() + size_t(y) * kRow, kRow), 0) << "row " << y;
    }
    // Nothing may follow the last row.
    EXPECT_EQ(std::fgetc(in), EOF);
    std::fclose(in);
}

} // namespace
