// IMS pages in whole documents, read back by the tests' own Vmz reader
// (vmz_reader.py): the filtered stream is the image object's data, and the
// stream's thumbnail becomes the page's thumbnail object.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/formats/tests/ims_test_support.h"
#include "imaging/formats/tests/vmz_oracle_support.h"
#include "imaging/formats/tests/vmz_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using ims_test::record;
using ims_test::Stream;

// Describes one 300 dpi page whose image is 2480 by 3508 pixels. The data field stays empty:
// build_document takes the image bytes from ims when that is not empty, after running them through
// the IMS input.
vmz_test::PageSpec ims_spec(const std::vector<uint8_t>& stream, bool colour) {
    vmz_test::PageSpec p;
    p.values.page_width = 21000;
    p.values.page_height = 29700;
    p.image.compression = VMZ_IMS;
    p.image.width = 2480;
    p.image.height = 3508;
    p.image.samples = colour ? 3 : 1;
    p.image.bits = 8;
    p.image.colour = colour;
    p.image.x_resolution = p.image.y_resolution = 300;
    p.ims = stream;
    return p;
}

TEST(VmzImsPeer, ImsPagesReadBack) {
    // Nine bytes framed by the JPEG start and end markers. The length must match the 9 given to
    // the image records below.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 4, 5, 0xFF, 0xD9};
    const std::vector<uint8_t> mask = ims_test::counting(301, 5);
    const RstIMSObject image = record(RST_IMS_IMAGE, 2480, 3508, RST_IMS_JPEG, RST_IMS_YCBCR, 9);
    const RstIMSObject masked =
        record(RST_IMS_MASKED_COLOR, 2480, 3508, RST_IMS_MMR, RST_IMS_GRAY_8, 301);
    // A uniform YCbCr thumbnail of pure red, 103 × 146 at 12.5 dpi.
    RstIMSObject thumb =
        record(RST_IMS_THUMBNAIL, 103, 146, RST_IMS_UNCOMPRESSED, RST_IMS_YCBCR, 103 * 146 * 3);
    std::vector<uint8_t> pixels;
    // The record promises 103 * 146 * 3 bytes, so one triple is added per pixel.
    for (int i = 0; i < 103 * 146; ++i) {
        pixels.insert(pixels.end(), {76, 85, 255});
    }
    Stream first;
    // The number given to end is one more than the count of objects before it: 4 after three
    // objects here, 3 after two in first_kept. The expected stream therefore differs in its end as
    // well as in the missing thumbnail.
    first.object(image, jpeg).object(thumb, pixels).object(masked, mask).end(4);
    Stream first_kept;
    first_kept.object(image, jpeg).object(masked, mask).end(3);
    // A thumbnail 3 pixels off its 12.5 dpi size leaves the page without one.
    const RstIMSObject gray = record(RST_IMS_IMAGE, 2480, 3508, RST_IMS_JPEG, RST_IMS_GRAY_8, 9);
    // At 12.5 dpi the page is 2480 * 12.5 / 300 = 103.3 pixels wide, so 106 is too wide while the
    // height of 146 fits.
    const RstIMSObject off =
        record(RST_IMS_THUMBNAIL, 106, 146, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 106 * 146);
    Stream second;
    second.object(off, std::vector<uint8_t>(106 * 146, 0x80)).object(gray, jpeg).end(3);
    Stream second_kept;
    // The refused thumbnail is still taken out of the stream: only the image remains, and the end
    // count falls from 3 to 2.
    second_kept.object(gray, jpeg).end(2);

    kv::test::TempDir dir("kvvmzims");
    const std::string path = dir.file("ims.vmz");
    kv::test::write_bytes(path, vmz_test::build_document(
                                    {ims_spec(first.bytes, true), ims_spec(second.bytes, false)}));
    const std::string out = dir.file("out");
    ASSERT_TRUE(std::filesystem::create_directory(out)) << out;
    vmz_oracle::Result r = vmz_oracle::read(path, out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.num("pages"), 2);
    EXPECT_EQ(r.num("objects"), 3);
    // Objects are numbered through the whole file: 0 is the first page's image, 1 its thumbnail, 2
    // the second page's image.
    EXPECT_EQ(r.num("object.0.code"), VMZ_IMS);
    EXPECT_EQ(r.num("object.0.width"), 2480);
    EXPECT_EQ(r.num("object.0.size"), int64_t(first_kept.bytes.size()));
    EXPECT_EQ(kv::test::read_bytes(out + "/object0.bin"), first_kept.bytes);
    EXPECT_EQ(r.str("object.1.kind"), "thumb");
    EXPECT_EQ(r.num("object.1.width"), 103);
    EXPECT_EQ(r.num("object.1.height"), 146);
    EXPECT_EQ(r.num("object.1.bits"), 24);
    EXPECT_EQ(r.num("object.2.code"), VMZ_IMS);
    EXPECT_EQ(kv::test::read_bytes(out + "/object2.bin"), second_kept.bytes);

    EXPECT_EQ(r.num("page.0.thumb"), 1);
    EXPECT_EQ(r.num("page.0.colour"), 1);
    EXPECT_EQ(r.num("page.0.cmp"), 9);
    EXPECT_EQ(r.num("page.0.org"), 22);
    EXPECT_EQ(r.num("page.0.dpt"), 24);
    EXPECT_EQ(r.num("page.0.dpi"), 300);
    // -1 means no thumbnail object; page 0 gives the object number 1 instead.
    EXPECT_EQ(r.num("page.1.thumb"), -1);
    EXPECT_EQ(r.num("page.1.colour"), 0);
    EXPECT_EQ(r.num("page.1.dpt"), 8);

    // The thumbnail's bitmap, decoded by the reader, is red in BGR order.
    const std::vector<uint8_t> bmp = kv::test::read_bytes(out + "/thumb1.bmp");
    // Bitmap rows are padded to a multiple of 4 bytes: 103 * 3 = 309 becomes 312.
    const size_t row = (103 * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), 54 + row * 146);
    // Steps of 29 and 17 end exactly on the last row, 145, and the last column, 102.
    for (size_t y = 0; y < 146; y += 29) {
        for (size_t x = 0; x < 103; x += 17) {
            const uint8_t* p = bmp.data() + 54 + y * row + 3 * x;
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 0);
            // Red is 76 + 1.402 * (255 - 128) = 254.05, hence 254 and not 255.
            EXPECT_EQ(p[2], 254);
        }
    }
}

} // namespace
