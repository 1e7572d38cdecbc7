// Pillow and numpy as the shared comparison: they must see what netpbm wrote.
#include <gtest/gtest.h>

#include "tests/support/image_compare.h"
#include "tests/support/page_generator.h"
#include "tests/support/pnm.h"
#include "tests/support/temp_dir.h"

namespace {

// The page goes out through write_pnm and comes back through Pillow, so a header or sample order
// that only our own parser accepts would show here. The files on disk then feed Pillow's PSNR, and
// the vectors they came from feed ours.
TEST(PillowSupport, ReadsPagesAndMeasuresTheirDifference) {
    if (!kv::test::have_python_modules({"PIL", "numpy"})) {
        GTEST_SKIP() << "Pillow and numpy (python3-pil, python3-numpy) not installed";
    }
    kv::test::TempDir dir;
    std::vector<uint8_t> page = kv::test::make_page(40, 30, 3, 2);
    kv::test::write_pnm(dir.file("a.ppm"), 40, 30, 3, page);
    kv::test::PillowPage read = kv::test::pillow_read(dir.file("a.ppm"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.mode, "RGB");
    EXPECT_EQ(read.width, 40);
    EXPECT_EQ(read.height, 30);
    EXPECT_EQ(read.pages, 1);
    EXPECT_EQ(read.bytes, page);
    EXPECT_FALSE(kv::test::pillow_read(dir.file("missing.ppm")).ok);

    EXPECT_EQ(kv::test::pillow_psnr(dir.file("a.ppm"), dir.file("a.ppm")), 99);
    std::vector<uint8_t> off = page;
    for (uint8_t& v : off) {
        v = uint8_t(v ^ 1);
    }
    kv::test::write_pnm(dir.file("b.ppm"), 40, 30, 3, off);
    EXPECT_NEAR(kv::test::pillow_psnr(dir.file("a.ppm"), dir.file("b.ppm")),
                kv::test::psnr(page, off), 0.01);
    // The same raster is written with its sides swapped: 30 x 40 x 3 is 3600 bytes, as is 40 x 30
    // x 3. The file is therefore whole, and only the dimensions can give the -1.
    kv::test::write_pnm(dir.file("c.ppm"), 30, 40, 3, off);
    EXPECT_EQ(kv::test::pillow_psnr(dir.file("a.ppm"), dir.file("c.ppm")), -1) << "sizes differ";
}

} // namespace
