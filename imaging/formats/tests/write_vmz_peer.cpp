// Documents of the Vmz manager read by the tests' own Vmz reader, with each
// page's data checked by an outside decoder: MMR pages wrapped as one-strip
// TIFF files and restored by libtiff's tiffcp, JPEG pages against the
// library's own encoder of the same raster.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/status.h"
#include "imaging/formats/tests/vmz_oracle_support.h"
#include "imaging/formats/tests/write_vmz_support.h"
#include "imaging/geometry/scale.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pixel/convolution_filter.h"
#include "imaging/pixel/kernel.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using vmz_write::param;
using vmz_write::write_page;

namespace {

// Drains a chain of raster reader, colour transform and encoder into coded bytes. Gray stays gray
// and colour becomes YCbCr, both under 4:2:2 sampling, so the bytes equal a page's JPEG object
// only while the manager codes with the same quality and sampling.
std::vector<uint8_t> our_jpeg(const kv::test::Raster& raster, int quality) {
    RstNodePtr chain(kv::test::raster_reader(raster));
    const RstColorType* coded =
        raster.header.samples == 1 ? rst_color_type_gray() : rst_color_type_ycbcr();
    // The transform can hand back the node it was given when there is nothing to convert. The
    // chain then stays as it is; otherwise the old node is released, not deleted, because the new
    // one reads through it.
    RstRoot* top = RstTransformColorTo::create(chain.get(), coded);
    if (top != chain.get()) {
        chain.release();
        chain.reset(top);
    }
    RstEncodeJPEGOption option(quality, RST_JPEG_SAMPLING_422);
    RstRoot* jpeg = RstEncodeJPEG::create(chain.get(), &option);
    chain.release();
    chain.reset(jpeg);
    return vmz_write::coded_bytes(chain.get());
}

// The size comes from the raster given to the writer, and tiffcp decodes the wrapped strip, so no
// decoder of this library takes part in the check.
bool mmr_restores(const std::string& dir, const std::string& object, const kv::test::Raster& r) {
    const std::string g4 = dir + "/g4.tif", none = dir + "/none.tif", pbm = dir + "/in.pbm";
    if (!kv::test::run_tool({kv::test::python(), "-c", vmz_oracle::kWrapG4Script, object, g4,
                             std::to_string(r.header.width), std::to_string(r.header.height)})
             .ok()) {
        return false;
    }
    kv::test::ToolResult t = kv::test::run_tool({"tiffcp", "-c", "none", g4, none});
    EXPECT_TRUE(t.ok()) << t.err;
    kv::test::write_pnm(pbm, r);
    // t.ok() comes first, so after a failed tiffcp the output file is not compared at all.
    return t.ok() && kv::test::pillow_psnr(none, pbm, true) == 99;
}

class WriteVmzPeer : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so each test of the fixture needs tiffcp,
    // PIL and numpy, even those that never call mmr_restores.
    void SetUp() override {
        if (!kv::test::have_tool("tiffcp") || !kv::test::have_python_modules({"PIL", "numpy"})) {
            GTEST_SKIP() << "tiffcp or Pillow missing";
        }
    }
    // gtest builds a new fixture for each test, so document names have to differ only within one
    // test.
    kv::test::TempDir dir{"kvvmzpeer"};

    // Passes the document through a file to the outside reader. With extract set, a directory
    // named after the document receives objectN.bin and thumbN.bmp, which the tests open
    // afterwards; otherwise the reader gets an empty output path. Callers release the manager
    // first.
    vmz_oracle::Result read(MemoryOutputStorage& storage, const std::string& name,
                            bool extract = false) {
        const std::string path = dir.file(name + ".vmz");
        kv::test::write_bytes(path, vmz_write::bytes_of(storage));
        std::string out;
        if (extract) {
            out = dir.file(name);
            ::mkdir(out.c_str(), 0700);
        }
        return vmz_oracle::read(path, out);
    }
};

TEST_F(WriteVmzPeer, EveryPageReadsBackAsItWasGiven) {
    const kv::test::Raster line_art = kv::test::make_noise(1700, 220, 1, 1, 4);
    const kv::test::Raster colour = kv::test::make_raster_page(600, 450, 3, 2);
    const kv::test::Raster gray = kv::test::make_raster_page(333, 250, 1, 3);
    const kv::test::Raster small = kv::test::make_noise(40, 30, 1, 1, 9);
    // Both passes write the same pages in the same sequence. Object numbers stay the same, and
    // only the page entries turn round: of four pages, entry i becomes entry 3 - i.
    for (int reverse : {0, 1}) {
        SCOPED_TRACE(reverse);
        RstVMZNames names("M5570 QD", ".");
        names.reverse_order = reverse;
        MemoryOutputStorage storage;
        RstWriteVMZManager* m = RstWriteVMZManager::create(&storage, names);
        ASSERT_TRUE(m);
        // Both page sizes and both margins differ, so an exchanged axis or margin shows up in the
        // x and y checked below.
        RstWriteVMZSRCParam turned = param(150);
        turned.rotation = 90;
        turned.page_width = 21000;
        turned.page_height = 29700;
        turned.left = 1000;
        turned.top = 2000;
        RstWriteVMZSRCParam mh = param(200);
        mh.bilevel_coding = 1;
        ASSERT_EQ(write_page(m, line_art, param(200)), 1);
        ASSERT_EQ(write_page(m, colour, turned), 1);
        ASSERT_EQ(write_page(m, gray, param(100)), 1);
        ASSERT_EQ(write_page(m, small, mh), 1);
        // Release reports whether the document was finished, and m must not be used after it. The
        // storage is read only from here on.
        ASSERT_EQ(RstWriteMultiPageManager::release(m), 1);
        vmz_oracle::Result r = read(storage, "doc" + std::to_string(reverse), true);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.num("pages"), 4);
        EXPECT_EQ(r.num("reversed"), reverse);
        // Objects: MMR + thumb, JPEG + thumb, JPEG + thumb, MH + thumb (40 px
        // at 200 dpi is 2 px).
        EXPECT_EQ(r.num("objects"), 8);
        EXPECT_EQ(r.num("object.0.code"), VMZ_MMR);
        EXPECT_EQ(r.num("object.2.code"), VMZ_JPEG);
        EXPECT_EQ(r.num("object.6.code"), VMZ_MH);
        const std::string out = dir.file("doc" + std::to_string(reverse));
        EXPECT_TRUE(mmr_restores(out, out + "/object0.bin", line_art));
        // No quality is set on these pages, so this also pins 75 as the one they are coded with.
        EXPECT_EQ(kv::test::read_bytes(out + "/object2.bin"), our_jpeg(colour, 75));
        EXPECT_EQ(kv::test::read_bytes(out + "/object4.bin"), our_jpeg(gray, 75));
        // Thumbnails of trunc(w × 12.5 / res).
        EXPECT_EQ(r.num("object.1.width"), 1700 * 125 / 2000);
        // 12.5 / 200 is written as 125 / 2000 to stay in integers, where the division truncates:
        // 220 * 125 / 2000 is 13.75 and gives 13.
        EXPECT_EQ(r.num("object.1.height"), 220 * 125 / 2000);
        EXPECT_EQ(r.num("object.3.width"), 600 * 125 / 1500);
        EXPECT_EQ(r.num("object.3.bits"), 24);
        EXPECT_EQ(r.num("object.5.width"), 333 * 125 / 1000);
        EXPECT_EQ(r.num("object.5.bits"), 8);
        EXPECT_EQ(r.num("object.7.width"), 2);
        // The turned page at (H − T − w, L), its sizes exchanged.
        const std::string p = reverse ? "page.2." : "page.1.";
        // The number follows the sequence of writing, not the place in the list: in the reversed
        // document the second page stands at index 2 and is still number 2.
        EXPECT_EQ(r.num(p + "number"), 2);
        EXPECT_EQ(r.num(p + "rotation"), 90);
        // The raster is 600 by 450, and after a quarter turn its height of 450 pixels lies across
        // the page, so w is taken from 450. x then runs along the 29700 side, 27700 - w, and y is
        // the left margin.
        const int64_t w = VmzPage::paper_size(450, 100, 150);
        EXPECT_EQ(r.num(p + "w"), w);
        EXPECT_EQ(r.num(p + "x"), 29700 - 2000 - w);
        EXPECT_EQ(r.num(p + "y"), 1000);
        EXPECT_EQ(r.num(p + "dpi"), 150);
        EXPECT_EQ(r.str(p + "producer"),
                  std::string("RST") + rst_library_version() + " - M5570 QD");
    }
}

TEST_F(WriteVmzPeer, DocumentsEndedEarlyAreWhole) {
    // At 200 dpi the width gives 9 * 12.5 / 200 = 0.56, which truncates to 0, so such a page adds
    // one object and no thumbnail.
    const kv::test::Raster page = kv::test::make_noise(9, 2, 1, 1, 1);
    {
        // 999 pages and a refused thousandth; 5 px pages get no thumbnail.
        MemoryOutputStorage storage;
        RstWriteVMZManager* m = RstWriteVMZManager::create(&storage, RstVMZNames("M", "."));
        for (int i = 0; i < 999; ++i) {
            ASSERT_EQ(write_page(m, page, param(200)), 1);
        }
        // The refusal comes back as a status and leaves the manager usable: release still
        // succeeds, and neither a page nor an object is added to the 999.
        EXPECT_EQ(write_page(m, page, param(200)), RST_E_NOMEM);
        ASSERT_EQ(RstWriteMultiPageManager::release(m), 1);
        vmz_oracle::Result r = read(storage, "limit");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.num("pages"), 999);
        EXPECT_EQ(r.num("objects"), 999);
        EXPECT_EQ(r.num("page.998.thumb"), -1);
    }
    {
        // A page broken in its data after a good one; then nothing at all.
        const kv::test::Raster colour = kv::test::make_raster_page(200, 160, 3, 1);
        MemoryOutputStorage storage;
        RstWriteVMZManager* m = RstWriteVMZManager::create(&storage, RstVMZNames("M", "."));
        ASSERT_EQ(write_page(m, colour, param(100)), 1);
        // A page that fails partway must leave nothing behind. The two objects counted below are
        // the image and the 25 by 20 thumbnail of the good page before it.
        EXPECT_EQ(vmz_write::write_node(m, vmz_write::failing_reader(colour, 20), param(100)),
                  RST_E_BROKEN);
        ASSERT_EQ(RstWriteMultiPageManager::release(m), 1);
        vmz_oracle::Result r = read(storage, "broken");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.num("pages"), 1);
        EXPECT_EQ(r.num("objects"), 2);
    }
    {
        MemoryOutputStorage storage;
        RstWriteVMZManager* m = RstWriteVMZManager::create(&storage, RstVMZNames("M", "."));
        // Here the failing page is the only one, so release has to finish a document without pages
        // that the reader still accepts.
        EXPECT_EQ(vmz_write::write_node(
                      m, vmz_write::failing_reader(kv::test::make_raster_page(50, 50, 1, 1), 3),
                      param(100)),
                  RST_E_BROKEN);
        ASSERT_EQ(RstWriteMultiPageManager::release(m), 1);
        vmz_oracle::Result r = read(storage, "empty");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.num("pages"), 0);
        EXPECT_EQ(r.num("objects"), 0);
    }
}

// The thumbnail as the plain chain makes it from the whole page: scaled,
// turned into RGB (or gray) and, in colour, sharpened.
kv::test::Raster reference_thumbnail(const kv::test::Raster& page, int width, int height) {
    RstNodePtr chain(kv::test::raster_reader(page));
    // Puts a node on top of the chain and hands ownership over. A factory may return the node it
    // was given, which changes nothing; a null fails the test but leaves the chain usable for the
    // next step.
    auto push = [&chain](RstRoot* next) {
        EXPECT_NE(next, nullptr);
        if (next && next != chain.get()) {
            chain.release();
            chain.reset(next);
        }
    };
    // Scaling comes before the colour transform, so a YCbCr page is scaled in YCbCr. The other
    // order would round differently and change the bytes.
    push(RstScalePP::create(chain.get(), width, uint32_t(height)));
    if (page.header.samples == 1) {
        push(RstTransformColorTo::create(chain.get(), rst_color_type_gray()));
    } else {
        push(RstTransformColorTo::create(chain.get(), rst_color_type_rgb()));
        // The weights sum to 7168 - 4 * 512 - 4 * 256 = 4096. A changed weight must keep that sum,
        // or flat areas change in brightness.
        static const int32_t sharpen[9] = {-256, -512, -256, -512, 7168, -512, -256, -512, -256};
        RstKernel kernel;
        kernel.set(3, 3, 1, 1, sharpen);
        push(RstConvolutionFilter::create(chain.get(), kernel, false));
    }
    return kv::test::drain(chain.get());
}

// The pixels of a thumbnail bitmap (bottom-up rows, BGR or gray), top down.
std::vector<uint8_t> bitmap_pixels(const std::vector<uint8_t>& bmp, int width, int height,
                                   int samples) {
    // Bytes 10 to 13 of a bitmap file hold the offset of the pixels, low byte first. The caller
    // makes sure that the file is long enough.
    const uint32_t offset = uint32_t(bmp[10]) | uint32_t(bmp[11]) << 8 | uint32_t(bmp[12]) << 16 |
                            uint32_t(bmp[13]) << 24;
    // Bitmap rows are padded to a multiple of four bytes: 106 colour pixels take 318 bytes and
    // fill a row of 320.
    const size_t row = (size_t(width) * size_t(samples) + 3) / 4 * 4;
    std::vector<uint8_t> px;
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* r = bmp.data() + offset + size_t(y) * row;
        for (int x = 0; x < width; ++x) {
            // Walking the samples backwards turns BGR into RGB; gray has a single sample and is
            // copied.
            for (int c = samples - 1; c >= 0; --c) {
                px.push_back(r[x * samples + c]);
            }
        }
    }
    return px;
}

// The page source reads a raw page once for its image and its thumbnail in
// step; the thumbnail must be the plain chain's over the whole page.
TEST_F(WriteVmzPeer, ThumbnailsAreThePlainChainsOverTheWholePage) {
    // A null type leaves the raster's own colour type, while a set one only relabels the samples.
    // The cases range from a mild reduction, 640 by 480 at 25 dpi to 320 by 240, to a strong one,
    // 1000 by 70 at 600 dpi to 20 by 1.
    struct Case {
        kv::test::Raster page;
        const RstColorType* type;
        float dpi;
    } const cases[] = {
        {kv::test::make_raster_page(850, 1100, 3, 4), nullptr, 100},
        {kv::test::make_noise(601, 451, 8, 3, 6), rst_color_type_ycbcr(), 150},
        {kv::test::make_raster_page(333, 250, 1, 3), nullptr, 100},
        {kv::test::make_noise(640, 480, 8, 3, 8), nullptr, 25},
        {kv::test::make_noise(1000, 70, 8, 3, 2), nullptr, 600},
    };
    MemoryOutputStorage storage;
    RstWriteVMZManager* m = RstWriteVMZManager::create(&storage, RstVMZNames("M", "."));
    ASSERT_TRUE(m);
    for (const Case& c : cases) {
        ASSERT_EQ(write_page(m, c.page, param(c.dpi), c.type), 1);
    }
    ASSERT_EQ(RstWriteMultiPageManager::release(m), 1);
    vmz_oracle::Result r = read(storage, "thumbs", true);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.num("objects"), 10);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A copy, because the colour type is overwritten: the reference chain must take the
        // samples for the same colours as the manager did.
        kv::test::Raster page = cases[i].page;
        if (cases[i].type) {
            page.header.color_type = cases[i].type;
        }
        // Truncated, not rounded: 451 lines at 150 dpi give 37.58 and so 37.
        const int tw = int(page.header.width * 12.5 / cases[i].dpi);
        const int th = int(page.header.height * 12.5 / cases[i].dpi);
        // Each page here writes its image and then its thumbnail, so page i owns objects 2i and 2i
        // + 1.
        const std::string k = "object." + std::to_string(2 * i + 1) + ".";
        ASSERT_EQ(r.num(k + "width"), tw);
        ASSERT_EQ(r.num(k + "height"), th);
        const kv::test::Raster want = reference_thumbnail(page, tw, th);
        const std::vector<uint8_t> bmp =
            kv::test::read_bytes(dir.file("thumbs/thumb" + std::to_string(2 * i + 1) + ".bmp"));
        // The two bitmap headers take 14 + 40 = 54 bytes. Stopping here keeps bitmap_pixels from
        // reading an offset out of a file that is too short.
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(bitmap_pixels(bmp, tw, th, page.header.samples), want.bytes);
        if (!cases[i].type) {
            EXPECT_EQ(
                kv::test::read_bytes(dir.file("thumbs/object" + std::to_string(2 * i) + ".bin")),
                our_jpeg(page, 75));
        }
    }
}

} // namespace
