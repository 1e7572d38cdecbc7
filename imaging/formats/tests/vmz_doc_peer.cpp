// Whole documents read by the tests' own Vmz reader (vmz_reader.py): every
// byte of layout, the objects' data as given, the thumbnails' bitmaps, the
// decoded descriptor block and the index.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/formats/tests/lzh_test_support.h"
#include "imaging/formats/tests/vmz_oracle_support.h"
#include "imaging/formats/tests/vmz_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds whole documents from page specs and compares what a separate reader reports with those
// specs. page() makes one spec: paper of 21000 × 29700, margins of 100 and 200, and 3000 + w data
// bytes seeded by w, so pages of different widths carry different data. It adds a thumbnail only
// when thumb_w is not 0, with a height of h × 12.5 / 200 cut to an integer: 2200 gives 137. JPEG
// data is framed by the start and end markers FF D8 and FF D9, while the other codes get a single
// one-bit sample.
vmz_test::PageSpec page(int code, int w, int h, int rotation = 0, int thumb_w = 0) {
    vmz_test::PageSpec p;
    p.values.page_width = 21000;
    p.values.page_height = 29700;
    p.values.left = 100;
    p.values.top = 200;
    p.values.rotation = rotation;
    p.image.compression = code;
    p.image.width = w;
    p.image.height = h;
    p.image.samples = code == VMZ_JPEG ? 3 : 1;
    p.image.bits = code == VMZ_JPEG ? 8 : 1;
    p.image.colour = code == VMZ_JPEG ? 1 : 0;
    p.image.x_resolution = p.image.y_resolution = 200;
    p.data = lzh_test::random_bytes(size_t(3000 + w), uint32_t(w));
    if (code == VMZ_JPEG) {
        p.data[0] = 0xFF, p.data[1] = 0xD8;
        p.data[p.data.size() - 2] = 0xFF, p.data.back() = 0xD9;
    }
    if (thumb_w) {
        p.thumb_width = thumb_w;
        p.thumb_height = int(h * 12.5 / 200);
        p.thumb_samples = code == VMZ_JPEG ? 3 : 1;
        p.thumb_rows = lzh_test::bitmap_bytes(thumb_w, p.thumb_height);
        if (p.thumb_samples == 1) {
            p.thumb_rows.resize(size_t(thumb_w * p.thumb_height));
        }
    }
    return p;
}

TEST(VmzDocPeer, TheReaderReadsEveryDocument) {
    kv::test::TempDir dir("kvvmzdoc");
    std::vector<vmz_test::PageSpec> pages = {page(VMZ_MMR, 1700, 2200, 0, 106),
                                             page(VMZ_JPEG, 1600, 2300, 90, 100),
                                             page(VMZ_RAW, 5, 400)};
    // Both page orders run the same checks; the objects keep their order and only the page index
    // is turned round.
    for (bool reverse : {false, true}) {
        const std::string path = dir.file(reverse ? "rev.vmz" : "doc.vmz");
        kv::test::write_bytes(path, vmz_test::build_document(pages, reverse));
        const std::string out = dir.file(reverse ? "rev" : "doc");
        // create_directory returns false for a directory that exists, so each order needs a name
        // of its own.
        ASSERT_TRUE(std::filesystem::create_directory(out)) << out;
        vmz_oracle::Result r = vmz_oracle::read(path, out);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.num("kind"), 7);
        EXPECT_EQ(r.num("pages"), 3);
        // Three images and two thumbnails. A thumbnail follows its image, so the images are
        // objects 0, 2 and 4.
        EXPECT_EQ(r.num("objects"), 5);
        EXPECT_EQ(r.num("reversed"), reverse ? 1 : 0);
        // The first object starts right after the document header, which is 18 bytes long.
        EXPECT_EQ(r.num("object.0.offset"), 18);
        EXPECT_EQ(r.str("object.1.kind"), "thumb");
        EXPECT_EQ(r.num("object.1.width"), 106);
        EXPECT_EQ(r.num("object.3.bits"), 24);
        EXPECT_EQ(r.num("object.0.mm_width"), VmzPage::paper_size(1700, 100, 200));
        // 200 dpi / 0.0254 m = 7874 pixels per metre.
        EXPECT_EQ(r.num("object.0.ppm_x"), 7874);
        EXPECT_EQ(kv::test::read_bytes(out + "/object0.bin"), pages[0].data);
        EXPECT_EQ(kv::test::read_bytes(out + "/object2.bin"), pages[1].data);
        // The 90-degree page: (H - T - w, L), sizes exchanged.
        const std::string p2 = reverse ? "page.1." : "page.1.";
        EXPECT_EQ(r.num(p2 + "number"), 2);
        EXPECT_EQ(r.num(p2 + "rotation"), 90);
        // The turned image's height becomes its width on paper: 2300 × 2540 / 200 = 29210, so x is
        // 29700 - 200 - 29210 = 290.
        const int64_t w = VmzPage::paper_size(2300, 100, 200);
        EXPECT_EQ(r.num(p2 + "w"), w);
        EXPECT_EQ(r.num(p2 + "x"), 29700 - 200 - w);
        EXPECT_EQ(r.num(p2 + "y"), 100);
        EXPECT_EQ(r.num(p2 + "page_width"), 29700);
        EXPECT_EQ(r.num(p2 + "dpi"), 200);
        // Page 3 comes first in the reversed index; page 2 is in the middle either way.
        const std::string last = reverse ? "page.0." : "page.2.";
        EXPECT_EQ(r.num(last + "number"), 3);
        EXPECT_EQ(r.num(last + "thumb"), -1);
        EXPECT_EQ(r.str(last + "producer"), "M5570 QD");
    }
    const std::string empty = dir.file("empty.vmz");
    kv::test::write_bytes(empty, vmz_test::build_document({}));
    vmz_oracle::Result r = vmz_oracle::read(empty);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.num("pages"), 0);
    EXPECT_EQ(r.num("objects"), 0);

    // The reader is strict: damage to the layout or the descriptor block is
    // refused (image data carries no check of its own).
    std::vector<uint8_t> bytes = vmz_test::build_document({pages[2]});
    // Each round flips one bit in a fresh copy, so a refusal belongs to that position alone.
    // Position 3 is inside the header; the last three count back from the end.
    for (size_t at :
         {size_t(3), size_t(40), bytes.size() - 60, bytes.size() - 30, bytes.size() - 2}) {
        std::vector<uint8_t> bad = bytes;
        bad[at] ^= 0x40;
        kv::test::write_bytes(empty, bad);
        EXPECT_FALSE(vmz_oracle::read(empty).ok) << "damage at " << at;
    }
}

} // namespace
