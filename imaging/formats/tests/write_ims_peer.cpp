// The IMS writer against outside tools: an independent reader of the
// stream's tables reads every stream written here, the JPEG objects cut out
// of it are cjpeg's bytes, the MMR masks leave libtiff's tiffcp with the
// source bits, and the sub-sampling word follows cjpeg's sampling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/bilevel/encode_mh.h"
#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/formats/tests/ims_peer_support.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::StatusRecorder;
using kv::test::TempDir;
using Canvas = RstMRCCanvas;

Canvas::ConstantColor white() {
    return Canvas::ConstantColor({255}, rst_color_type_gray(), 8);
}

// Retags the samples with another colour type without converting them, so the type has to suit the
// raster's sample count. The tag goes on a copy, which lets one raster serve several objects, as
// the text page does below.
RstRoot* lines(const Raster& r, const RstColorType* type) {
    Raster copy = r;
    copy.header.color_type = type;
    return ScriptedLines::create(copy, nullptr);
}

// The setup installs every peer these tests use; a missing one fails here
// rather than skipping a check unnoticed.
TEST(WriteIMSPeer, ToolsArePresent) {
    for (const char* tool : {"cjpeg", "djpeg", "tiffcp", "tiffinfo", "convert"}) {
        EXPECT_TRUE(kv::test::have_tool(tool)) << tool;
    }
    EXPECT_TRUE(kv::test::have_python_modules({"PIL", "numpy"}));
}

// Puts one object of each kind on a canvas, coded and raw, and writes it with a thumbnail. The
// oracle first checks the tables and extracts the objects; the extracted data is then compared
// with what went in.
TEST(WriteIMSPeer, EveryObjectArrivesWholeForTheOracle) {
    REQUIRE_TOOLS("cjpeg", "tiffcp", "convert");
    TempDir dir;
    const Raster photo = kv::test::make_raster_page(120, 80, 3, 5);
    kv::test::write_pnm(dir.file("photo.ppm"), photo);
    const std::string jpeg = ims_peer::cjpeg(dir.file("photo.ppm"), "2x1", dir.file("photo.jpg"));
    ims_peer::CodedFile coded(jpeg);
    // 203 is no multiple of 8: a row fills 25 bytes and 3 bits of a 26th, so the handling of
    // partly used bytes is tested too.
    const Raster text = kv::test::make_noise(203, 57, 1, 1, 9);
    const Raster rgb = kv::test::make_raster_page(10, 6, 3, 2);
    const Raster five = kv::test::make_raster_page(5, 1, 1, 3);

    Canvas* c = Canvas::create(2480, 3508, white());
    // Boxes here are left, right, top, bottom with both ends included, while the oracle prints
    // left, top, width, height: {100, 219, 200, 279} comes back as 100,200,120,80.
    c->objects.push_back(Canvas::UnmaskedImage::create(
        coded.reader(RstHeader(120, 80, 8, 3, rst_color_type_ycbcr(), RST_ENCODE_JPEG)),
        {100, 219, 200, 279}));
    c->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({200, 16, 7}, rst_color_type_rgb(), 8),
        RstEncodeMMR::create(lines(text, rst_color_type_gray_reverse())), {300, 502, 400, 456}));
    c->objects.push_back(
        Canvas::MaskedColor::create(Canvas::ConstantColor({90}, rst_color_type_gray(), 8),
                                    lines(text, rst_color_type_gray_reverse()), {0, 202, 0, 56}));
    // A masked image becomes two objects in the stream, the mask first and then the picture, both
    // with the same box.
    c->objects.push_back(Canvas::MaskedImage::create(
        lines(rgb, rst_color_type_ycbcr()),
        lines(kv::test::make_noise(10, 6, 1, 1, 4), rst_color_type_gray_reverse()),
        {7, 16, 8, 13}));
    c->objects.push_back(
        Canvas::UnmaskedImage::create(lines(five, rst_color_type_gray()), {1, 5, 1, 1}));
    const Raster thumb = kv::test::make_raster_page(103, 146, 3, 1);
    // The writer's answer is the length of the stream in bytes, which must match the file; a
    // refused canvas gives 0.
    const int n = ims_peer::write_ims(c, lines(thumb, rst_color_type_rgb()), dir.file("page.ims"));
    ASSERT_GT(n, 0);
    EXPECT_EQ(size_t(n), kv::test::read_bytes(dir.file("page.ims")).size());

    const vmz_oracle::Result r = ims_peer::read(dir.file("page.ims"), dir.path());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.num("x_dim"), 2480);
    EXPECT_EQ(r.num("y_dim"), 3508);
    // The JPEG object is sampled 2x1, which alone would give 2, so this shows that the thumbnail
    // overrides it.
    EXPECT_EQ(r.num("sub_sampling"), 1) << "a thumbnail keeps 1";
    // Five canvas objects make seven: the masked image counts twice and the thumbnail is added at
    // the end.
    ASSERT_EQ(r.num("objects"), 7);
    struct Want {
        int type;
        std::string box, white, sep;
        int space, compression;
    };
    // Rows stand in stream order. A constant colour travels in sep, with unused places zero (gray
    // 90 is 90,0,0), and space follows that colour rather than the mask's type: 33 for RGB, 18 for
    // gray. Compression is 32 for the JPEG object, 17 for the MMR mask and 1 for raw lines.
    const Want want[] = {
        {1, "100,200,120,80", "255,128,128", "0,0,0", 39, 32},
        {3, "300,400,203,57", "255,255,255", "200,16,7", 33, 17},
        {3, "0,0,203,57", "255,255,255", "90,0,0", 18, 1},
        {2, "7,8,10,6", "0,255,255", "0,0,0", 1, 1}, // white is 0 in gray reverse
        {1, "7,8,10,6", "255,128,128", "0,0,0", 39, 1},
        {1, "1,1,5,1", "255,255,255", "0,0,0", 18, 1},
        {6, "0,0,103,146", "255,255,255", "0,0,0", 33, 1},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const std::string p = "object" + std::to_string(i) + ".";
        EXPECT_EQ(r.num(p + "type"), want[i].type);
        EXPECT_EQ(r.str(p + "box"), want[i].box);
        EXPECT_EQ(r.str(p + "white"), want[i].white);
        EXPECT_EQ(r.str(p + "sep"), want[i].sep);
        EXPECT_EQ(r.num(p + "space"), want[i].space);
        EXPECT_EQ(r.num(p + "compression"), want[i].compression);
    }
    // The object is one row of five gray pixels, so 5 bytes are followed by 3 of padding to reach
    // a multiple of 4.
    EXPECT_EQ(r.num("object5.bytes"), 5);
    EXPECT_EQ(r.num("object5.padding"), 3);
    EXPECT_EQ(r.num("object2.row_bytes"), (203 + 7) / 8) << "a mask row, whatever its colour";

    // The JPEG object is cjpeg's file, byte for byte.
    EXPECT_TRUE(kv::test::run_tool({"cmp", dir.file("object0.bin"), jpeg}).ok());
    EXPECT_EQ(kv::test::read_bytes(dir.file("object0.bin")), coded.bytes());
    // The MMR mask leaves libtiff with the source bits, as the raw one holds them.
    const kv::test::ToolResult cp =
        kv::test::run_tool({"tiffcp", "-c", "none", dir.file("object1.tif"), dir.file("mask.tif")});
    ASSERT_TRUE(cp.ok()) << cp.err;
    const kv::test::ToolResult pbm =
        kv::test::run_tool({"convert", dir.file("mask.tif"), dir.file("mask.pbm")});
    ASSERT_TRUE(pbm.ok()) << pbm.err;
    const Raster decoded = kv::test::read_pnm(dir.file("mask.pbm"));
    // Compared by significant bits because the last 5 bits of each 26-byte row belong to no pixel.
    EXPECT_EQ(ims_peer::significant_bits(decoded), ims_peer::significant_bits(text));
    Raster raw = text;
    // The source's header is kept and only its bytes are replaced, which works because the
    // object's rows have the 26 bytes checked above.
    raw.bytes = kv::test::read_bytes(dir.file("object2.bin"));
    EXPECT_EQ(ims_peer::significant_bits(raw), ims_peer::significant_bits(text));
}

// Writes each sampling twice, without and with a thumbnail, since the word depends on both.
TEST(WriteIMSPeer, SubSamplingFollowsCjpeg) {
    REQUIRE_TOOLS("cjpeg");
    TempDir dir;
    kv::test::write_pnm(dir.file("p.ppm"), kv::test::make_raster_page(64, 32, 3, 7));
    struct Case {
        const char* sample;
        int word; // -3: refused
    };
    const Case cases[] = {{"1x1", 1}, {"2x1", 2}, {"2x2", 3}, {"4x1", 4}, {"1x2", -3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sample);
        const std::string jpeg =
            ims_peer::cjpeg(dir.file("p.ppm"), k.sample, dir.file(std::string(k.sample) + ".jpg"));
        for (bool thumbnail : {false, true}) {
            SCOPED_TRACE(thumbnail);
            ims_peer::CodedFile coded(jpeg);
            Canvas* c = Canvas::create(64, 32, white());
            c->objects.push_back(Canvas::UnmaskedImage::create(
                coded.reader(RstHeader(64, 32, 8, 3, rst_color_type_ycbcr(), RST_ENCODE_JPEG)),
                {0, 63, 0, 31}));
            // Made before the write so that it catches the report of a refusal, and anew for each
            // pass so that an earlier report cannot satisfy the check.
            StatusRecorder recorder;
            const Raster t = kv::test::make_raster_page(4, 2, 1);
            const int n = ims_peer::write_ims(
                c, thumbnail ? lines(t, rst_color_type_gray()) : nullptr, dir.file("s.ims"));
            // 1x2 has no word, so without a thumbnail the write reports a header error and returns
            // 0, leaving no stream to read. With a thumbnail the same JPEG is accepted, because
            // the word is then 1 whatever the sampling.
            if (k.word < 0 && !thumbnail) {
                EXPECT_EQ(n, 0);
                EXPECT_TRUE(recorder.saw(RST_E_HEADER, "RstWriteIMS::write_image()"));
                continue;
            }
            ASSERT_GT(n, 0);
            const vmz_oracle::Result r = ims_peer::read(dir.file("s.ims"));
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.num("sub_sampling"), thumbnail ? 1 : k.word);
        }
    }
}

} // namespace
