// Thumbnail bitmaps against Pillow: every depth opens with the pixels given,
// top row first; and the LZH stream the thumbnail writes is the bitmap,
// decoded by the tests' own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/tests/lzh_test_support.h"
#include "imaging/formats/tests/vmz_oracle_support.h"
#include "imaging/formats/tests/vmz_test_support.h"
#include "imaging/formats/vmz_thumb.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"

namespace {

// Each case feeds its rows through prepare, put_row and measure, in that order, and only then
// reads the bitmap, since the store holds it after measure. The same thumbnail is then drained, so
// the decoded stream can be compared with the very bytes Pillow opened.
TEST(VmzThumbPeer, PillowOpensEveryBitmap) {
    if (!kv::test::have_python_modules({"PIL"})) {
        GTEST_SKIP() << "Pillow is not installed (python3-pil; scripts/setup.sh installs it)";
    }
    struct Case {
        int samples, bits, w, h;
        const char* mode; // Pillow's mode for it
    } cases[] = {
        {1, 1, 21, 7, "P"},  {1, 4, 9, 5, "P"},       {1, 8, 13, 6, "L"},
        {3, 8, 3, 4, "RGB"}, {3, 8, 105, 148, "RGB"},
    };
    kv::test::TempDir dir("kvvmzthumbpeer");
    // One encoder serves all the cases, so state left behind by one stream would show up in the
    // next.
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.samples * c.bits) + "_" + std::to_string(c.w);
        VmzThumb thumb(&encoder);
        ASSERT_EQ(thumb.prepare(c.w, c.h, c.samples, c.bits, c.samples == 3, 0, 12.5, 12.5), 0);
        // Rows given to put_row are packed to whole bytes, not to the four bytes of a BMP row: 21
        // pixels of 1 bit take (21 + 7) / 8 = 3 bytes, 9 pixels of 4 bits take 5.
        const size_t row = size_t((c.w * c.samples * c.bits + 7) / 8);
        std::vector<uint8_t> pixels = c.w == 105 ? lzh_test::bitmap_bytes(c.w, c.h)
                                                 : lzh_test::random_bytes(row * size_t(c.h), 4);
        for (int y = 0; y < c.h; ++y) {
            ASSERT_EQ(thumb.put_row(pixels.data() + row * size_t(y)), 0);
        }
        ASSERT_GE(thumb.measure(), 0);
        const std::vector<uint8_t> bmp = vmz_test::thumb_bitmap(thumb);
        const std::string path = dir.file(name + ".bmp");
        kv::test::write_bytes(path, bmp);
        kv::test::PillowPage page = kv::test::pillow_read(path);
        ASSERT_TRUE(page.ok) << name << ": " << page.error;
        EXPECT_EQ(page.width, c.w);
        EXPECT_EQ(page.height, c.h);
        EXPECT_EQ(page.mode, c.mode) << name;
        // Pillow gives one byte per pixel (the palette index) below 8 bits.
        std::vector<uint8_t> expect;
        if (c.bits < 8) {
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    const int bit = x * c.bits;
                    const uint8_t b = pixels[row * size_t(y) + size_t(bit / 8)];
                    // The leftmost pixel sits in the high bits. At 4 bits, x = 1 gives bit 4 and a
                    // shift of 8 - 4 - 4 = 0, the low half of byte 0; at 1 bit, x = 5 gives a
                    // shift of 2.
                    expect.push_back(uint8_t((b >> (8 - c.bits - bit % 8)) & ((1 << c.bits) - 1)));
                }
            }
        } else {
            expect = pixels;
        }
        EXPECT_EQ(page.bytes, expect) << name;

        // Only a coded thumbnail has an LZH stream to decode. The decoder is told the bitmap's
        // size as the number of bytes to produce.
        if (thumb.coded()) {
            const std::vector<uint8_t> stream = vmz_test::drain_thumb(thumb);
            kv::test::write_bytes(dir.file(name + ".lzh"), stream);
            vmz_oracle::Result r = vmz_oracle::lzh_decode(dir.file(name + ".lzh"),
                                                          dir.file(name + ".out"), bmp.size());
            ASSERT_TRUE(r.ok) << name << ": " << r.error;
            EXPECT_EQ(kv::test::read_bytes(dir.file(name + ".out")), bmp) << name;
        }
    }
}

} // namespace
