// The canvas modifier against outside tools: its JPEG is 4:2:2 and as good
// as cjpeg's at the same quality and sampling (both measured through
// djpeg), its MMR masks leave libtiff with the source bits, and the Vmz
// engine takes the IMS stream of a prepared page whole, as the tests' Vmz
// reader finds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/formats/fmt_lib_vmz.h"
#include "imaging/formats/mrc_canvas_modifier_for_vmz.h"
#include "imaging/formats/tests/ims_peer_support.h"
#include "imaging/formats/tests/vmz_test_support.h"
#include "tests/support/files.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::TempDir;
using Canvas = RstMRCCanvas;

// Only the colour type of a copy is changed; the bits are not converted. One raster can thus serve
// as a gray and as a gray reverse mask, and the caller's raster stays as the reference to compare
// with.
RstRoot* lines(const Raster& r, const RstColorType* type) {
    Raster copy = r;
    copy.header.color_type = type;
    return ScriptedLines::create(copy, nullptr);
}

// The sampling bytes of the first frame header (SOF0), empty without one.
std::vector<uint8_t> sof_sampling(const std::vector<uint8_t>& jpeg) {
    for (size_t i = 0; i + 10 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // Counted from the marker, two bytes of length, one of precision and four of height
            // and width come before the component count at i + 9. Each component then takes three
            // bytes, identifier, sampling and table, so the sampling bytes are at i + 11, i + 14
            // and i + 17.
            const size_t count = jpeg[i + 9];
            std::vector<uint8_t> v;
            for (size_t c = 0; c < count && i + 11 + 3 * c < jpeg.size(); ++c) {
                v.push_back(jpeg[i + 11 + 3 * c]);
            }
            return v;
        }
    }
    return {};
}

// The page goes through modify, then out as an IMS stream, and the reader splits that into one
// file per object. The JPEG and the two masks are checked from those files, and the same stream is
// then given to the engine as a page.
TEST(MRCCanvasModifierPeer, PreparedPageAgainstCjpegLibtiffAndTheVmzReader) {
    REQUIRE_TOOLS("cjpeg", "djpeg", "tiffcp", "convert");
    TempDir dir;
    const Raster photo = kv::test::make_raster_page(640, 480, 3, 11);
    kv::test::write_pnm(dir.file("photo.ppm"), photo);
    const Raster text = kv::test::make_noise(611, 203, 1, 1, 5);

    Canvas* c = Canvas::create(2480, 3508, Canvas::ConstantColor({255}, rst_color_type_gray(), 8));
    // Boxes are left, right, top, bottom with both ends included: 0 to 639 is 640 pixels, and
    // below, 100 to 710 by 1000 to 1202 is the 611 × 203 of the text raster.
    c->objects.push_back(
        Canvas::UnmaskedImage::create(lines(photo, rst_color_type_rgb()), {0, 639, 0, 479}));
    c->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({0}, rst_color_type_gray(), 8),
        lines(text, rst_color_type_gray_reverse()), {100, 710, 1000, 1202}));
    c->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({255, 128, 128}, rst_color_type_ycbcr(), 8),
        lines(text, rst_color_type_gray()), {100, 710, 2000, 2202}));
    RstMRCCanvasModifierForVMZ modifier(75);
    RstHeader h;
    // modify has to come before write_ims, because it replaces the raw images and masks in the
    // canvas by coded ones.
    ASSERT_TRUE(modifier.modify(c, h));
    EXPECT_EQ(h.color_type, rst_color_type_ycbcr());
    EXPECT_EQ(h.encoding_form, RST_ENCODE_VMZ_MRC);
    ASSERT_GT(ims_peer::write_ims(c, nullptr, dir.file("page.ims")), 0);

    const vmz_oracle::Result r = ims_peer::read(dir.file("page.ims"), dir.path());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.num("objects"), 3);
    EXPECT_EQ(r.num("sub_sampling"), 1) << "three objects";
    EXPECT_EQ(r.num("object0.compression"), 32);
    EXPECT_EQ(r.num("object0.space"), 39);
    EXPECT_EQ(r.num("object1.compression"), 17);
    EXPECT_EQ(r.num("object1.space"), 18);
    EXPECT_EQ(r.str("object1.sep"), "0,0,0");
    EXPECT_EQ(r.num("object2.space"), 33);
    EXPECT_EQ(r.str("object2.sep"), "255,255,255") << "the YCbCr colour in RGB";

    // 4:2:2, and within half a decibel of cjpeg at the same quality.
    const std::vector<uint8_t> jpeg = kv::test::read_bytes(dir.file("object0.bin"));
    // The high four bits are the horizontal factor and the low four the vertical one: 0x21 is luma
    // at 2 × 1, beside chroma at 1 × 1.
    EXPECT_EQ(sof_sampling(jpeg), (std::vector<uint8_t>{0x21, 0x11, 0x11}));
    kv::test::write_bytes(dir.file("ours.jpg"), jpeg);
    std::string error;
    // Both figures are taken against the same photo.ppm, so they can be compared directly. A
    // result not above zero counts as a failed measurement, and the test then stops with the
    // tool's error.
    const double ours = kv::test::djpeg_psnr(dir.file("ours.jpg"), dir.file("photo.ppm"),
                                             dir.file("ours.ppm"), &error);
    ASSERT_GT(ours, 0) << error;
    const double theirs =
        kv::test::cjpeg_psnr(dir.file("photo.ppm"), 75, "2x1", dir.path(), &error);
    ASSERT_GT(theirs, 0) << error;
    EXPECT_GE(ours, theirs - 0.5) << ours << " dB beside cjpeg's " << theirs;

    // Both masks, gray reverse or gray at first, decode to the page's bits.
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        const kv::test::ToolResult cp = kv::test::run_tool(
            {"tiffcp", "-c", "none", dir.file("object" + n + ".tif"), dir.file("m" + n + ".tif")});
        ASSERT_TRUE(cp.ok()) << cp.err;
        ASSERT_TRUE(
            kv::test::run_tool({"convert", dir.file("m" + n + ".tif"), dir.file("m" + n + ".pbm")})
                .ok());
        Raster want = text;
        // The second mask was given as gray and leaves the modifier as gray reverse, so its bits
        // come back inverted.
        if (i == 2) {
            for (uint8_t& b : want.bytes) {
                b = uint8_t(~b); // a gray mask's 1 is white
            }
        }
        // A line of 611 pixels ends with 3 used bits and 5 of padding, and the inversion above
        // flips the padding too, so both sides are cut to their significant bits.
        EXPECT_EQ(ims_peer::significant_bits(kv::test::read_pnm(dir.file("m" + n + ".pbm"))),
                  ims_peer::significant_bits(want));
    }

    // The Vmz engine takes the stream as a page, kept whole.
    const std::vector<uint8_t> stream = kv::test::read_bytes(dir.file("page.ims"));
    std::vector<uint8_t> out;
    {
        // The order matters: the page's output is pumped until the object is done before PageEnd,
        // and what FileEnd leaves is pumped before TaskEnd. Both pumps fill the same buffer, which
        // becomes the document.
        FmtLibVmz engine;
        ASSERT_EQ(engine.TaskInit(999, 10300), VMZ_OK);
        ASSERT_EQ(engine.FileInit(7, false, "M5570 QD", 0), VMZ_OK);
        ASSERT_EQ(vmz_test::put_page(engine, stream, true), VMZ_OUTPUT_READY);
        ASSERT_EQ(vmz_test::pump(engine, out), VMZ_OBJECT_DONE);
        ASSERT_EQ(engine.PageEnd(), VMZ_OK);
        ASSERT_EQ(engine.FileEnd(), VMZ_OK);
        ASSERT_EQ(vmz_test::pump(engine, out), VMZ_OK);
        ASSERT_EQ(engine.TaskEnd(), VMZ_OK);
    }
    kv::test::write_bytes(dir.file("doc.vmz"), out);
    const std::string x = dir.file("x");
    // The document gets a directory of its own, since its object0.bin has the same name as the
    // JPEG already taken from the IMS stream.
    std::filesystem::create_directory(x);
    const vmz_oracle::Result doc = vmz_oracle::read(dir.file("doc.vmz"), x);
    ASSERT_TRUE(doc.ok) << doc.error;
    EXPECT_EQ(doc.num("pages"), 1);
    EXPECT_EQ(doc.num("object.0.code"), VMZ_IMS);
    EXPECT_EQ(kv::test::read_bytes(x + "/object0.bin"), stream);
}

} // namespace
