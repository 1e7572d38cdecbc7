// IMS pages given to the Vmz document engine, the document read back by the
// tests' own Vmz reader; and the engine's answers to IMS streams it must
// refuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/formats/fmt_lib_vmz.h"
#include "imaging/formats/tests/ims_test_support.h"
#include "imaging/formats/tests/vmz_oracle_support.h"
#include "imaging/formats/tests/vmz_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using ims_test::record;
using ims_test::Stream;
using vmz_test::ims_block;
using vmz_test::pump;
using vmz_test::put_page;

// The two pages given to the engine and the IMS streams the document should hold for them. A
// thumbnail becomes a document object of its own, so first_kept is first without its thumbnail
// record and data. The number passed to end() is one more than the number of objects: 3 for
// thumbnail and image, 2 for the image alone.
struct Pages {
    Stream first, first_kept, second, second_kept;

    Pages() {
        const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 9, 8, 7, 0xFF, 0xD9};
        const RstIMSObject image =
            record(RST_IMS_IMAGE, 2480, 3508, RST_IMS_JPEG, RST_IMS_YCBCR, 7);
        // The raw gray thumbnail has 103 * 146 = 15038 bytes, two short of a whole word, so the
        // stream also carries two padding bytes that NumBytes does not count.
        RstIMSObject thumb =
            record(RST_IMS_THUMBNAIL, 103, 146, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 103 * 146);
        first.object(thumb, ims_test::counting(103 * 146, 3)).object(image, jpeg).end(3);
        first_kept.object(image, jpeg).end(2);
        const RstIMSObject mask =
            record(RST_IMS_MASKED_COLOR, 2480, 3508, RST_IMS_MMR, RST_IMS_GRAY_8, 5000);
        // The mask's data is a byte pattern and not real MMR code: the test only compares it byte
        // for byte after the round trip.
        second.object(mask, ims_test::counting(5000, 1)).end(2);
        // This page has no thumbnail to take out, so its stream must come back unchanged.
        second_kept = second;
    }
};

TEST(FmtLibVmzIms, DocumentOfImsPagesReadsBack) {
    const Pages p;
    // The same pages go through once without a temporary path and once with one; every expectation
    // below holds for both.
    for (bool files : {false, true}) {
        kv::test::TempDir dir("kvvmzims");
        const std::string tmp = dir.file("tmp");
        std::filesystem::create_directory(tmp);
        std::vector<uint8_t> out;
        {
            // The engine lives in an inner scope, so it is gone before the temporary directory is
            // checked for leftovers.
            FmtLibVmz engine;
            ASSERT_EQ(engine.TaskInit(999, 10300), VMZ_OK);
            if (files) {
                ASSERT_EQ(engine.SetTmpPath(tmp), VMZ_OK);
            }
            ASSERT_EQ(engine.FileInit(7, false, "M5570 QD", 0), VMZ_OK);
            ASSERT_EQ(put_page(engine, p.first.bytes, true), VMZ_OUTPUT_READY);
            EXPECT_EQ(engine.state(), FmtLibVmz::IMS_IMAGE_OUT);
            // Each page's output is pumped out before PageEnd, and what FileEnd adds is pumped out
            // before TaskEnd. All three pumps fill the same vector, which is then the whole
            // document. A page's pump ends with VMZ_OBJECT_DONE, the last one with VMZ_OK.
            ASSERT_EQ(pump(engine, out), VMZ_OBJECT_DONE);
            ASSERT_EQ(engine.PageEnd(), VMZ_OK);
            ASSERT_EQ(put_page(engine, p.second.bytes, false), VMZ_OUTPUT_READY);
            ASSERT_EQ(pump(engine, out), VMZ_OBJECT_DONE);
            ASSERT_EQ(engine.PageEnd(), VMZ_OK);
            ASSERT_EQ(engine.FileEnd(), VMZ_OK);
            ASSERT_EQ(pump(engine, out), VMZ_OK);
            ASSERT_EQ(engine.TaskEnd(), VMZ_OK);
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "temporary files left";
        const std::string path = dir.file("doc.vmz");
        kv::test::write_bytes(path, out);
        const std::string x = dir.file("x");
        std::filesystem::create_directory(x);
        vmz_oracle::Result r = vmz_oracle::read(path, x);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.num("pages"), 2);
        // Two pages give three objects: 0 is the first page's stream, 1 its thumbnail and 2 the
        // second page's stream. Hence page.0.thumb is 1, and page.1.thumb is -1 for none.
        EXPECT_EQ(r.num("objects"), 3);
        EXPECT_EQ(r.num("object.0.code"), VMZ_IMS);
        EXPECT_EQ(kv::test::read_bytes(x + "/object0.bin"), p.first_kept.bytes);
        EXPECT_EQ(r.str("object.1.kind"), "thumb");
        EXPECT_EQ(r.num("object.1.width"), 103);
        EXPECT_EQ(r.num("object.1.bits"), 8);
        EXPECT_EQ(kv::test::read_bytes(x + "/object2.bin"), p.second_kept.bytes);
        EXPECT_EQ(r.num("page.0.thumb"), 1);
        EXPECT_EQ(r.num("page.0.colour"), 1);
        EXPECT_EQ(r.num("page.0.cmp"), 9);
        EXPECT_EQ(r.num("page.1.thumb"), -1);
        EXPECT_EQ(r.num("page.1.colour"), 0);
        // The gray thumbnail's rows, bottom-up in rows of 104 bytes.
        const std::vector<uint8_t> bmp = kv::test::read_bytes(x + "/thumb1.bmp");
        const std::vector<uint8_t> rows = ims_test::counting(103 * 146, 3);
        // The pixels start at 1078: a 14-byte file header, a 40-byte info header and 256 palette
        // entries of 4 bytes. Rows of 103 bytes are padded to 104, a multiple of 4.
        ASSERT_EQ(bmp.size(), size_t(1078 + 104 * 146));
        // The first, a middle and the last row are compared without their padding byte. Row 0 is
        // stored last, at 1078 + 145 * 104 = 16158, and row 145 first, at 1078.
        for (int y : {0, 77, 145}) {
            EXPECT_TRUE(std::equal(rows.begin() + y * 103, rows.begin() + y * 103 + 103,
                                   bmp.begin() + 1078 + (145 - y) * 104))
                << "row " << y;
        }
    }
}

TEST(FmtLibVmzIms, RefusedStreams) {
    const Pages p;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // size_t(-1) is a marker for the case that calls DataInit directly; other values are
        // passed on to put_page as its last argument.
        size_t declared;
        int32_t result;
    };
    const std::vector<uint8_t>& full = p.first.bytes;
    Stream thumbs;
    thumbs
        .object(record(RST_IMS_THUMBNAIL, 103, 146, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 4),
                {1, 2, 3, 4})
        .end(2);
    // The page is 3507 rows high, one less than the 3508 of the images in Pages. The stream itself
    // is well formed, so the answer is VMZ_E_ARGUMENT and not VMZ_E_DATA.
    Stream wrong_size(2480, 3507, 300);
    wrong_size.object(record(RST_IMS_IMAGE, 8, 8, RST_IMS_JPEG, RST_IMS_GRAY_8, 0), {}).end(2);
    // The first cut removes only the last word, the count, and leaves the page-end word in place;
    // the second leaves 20 of the header's 28 bytes. The declared size 52428801 is 50 * 1024 *
    // 1024 + 1, one byte above the limit.
    const Case cases[] = {
        {"cut before its page end", std::vector<uint8_t>(full.begin(), full.end() - 4), 0,
         VMZ_E_DATA},
        {"cut in its header", std::vector<uint8_t>(full.begin(), full.begin() + 20), 0, VMZ_E_DATA},
        {"nothing but thumbnails", thumbs.bytes, 0, VMZ_E_DATA},
        {"bilevel image object",
         Stream()
             .object(record(RST_IMS_BILEVEL_IMAGE, 8, 8, RST_IMS_MMR, RST_IMS_GRAY_1, 0), {})
             .end(2)
             .bytes,
         0, VMZ_E_DATA},
        {"page size not the declared one", wrong_size.bytes, 0, VMZ_E_ARGUMENT},
        {"no declared size", full, size_t(-1), VMZ_E_ARGUMENT},
        {"declared above the limit", full, 52428801, VMZ_E_ARGUMENT},
    };
    for (const Case& c : cases) {
        // Each case gets a new engine, so the state left by one refusal cannot influence the next
        // answer.
        FmtLibVmz engine;
        ASSERT_EQ(engine.TaskInit(999, 10300), VMZ_OK);
        ASSERT_EQ(engine.FileInit(7, false, "M5570 QD", 0), VMZ_OK);
        const size_t declared = c.declared == size_t(-1) ? 0 : c.declared;
        if (c.declared == size_t(-1)) {
            // DataInit itself must refuse the zero size, before any stream byte is handed over, so
            // this case does not go through put_page.
            VmzDataBlock block = ims_block(0, false);
            EXPECT_EQ(engine.DataInit(VMZ_DATA_IMAGE, block), c.result) << c.what;
            continue;
        }
        EXPECT_EQ(put_page(engine, c.bytes, false, declared), c.result) << c.what;
    }
}

} // namespace
