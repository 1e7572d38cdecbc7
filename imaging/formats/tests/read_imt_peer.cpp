// The IMT readers over streams the independent oracle builds, whose data
// stream holds cjpeg's output, the G4 strip of ImageMagick's TIFF (found by
// tiffinfo -s) and raw rows as Pillow reads the page: every object's box,
// colour and lines equal the source.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/color_type.h"
#include "imaging/core/rle_convert.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"
#include "imaging/formats/tests/ims_peer_support.h"
#include "imaging/jpeg/read_jpeg.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;
using kv::test::TempDir;
using Canvas = RstMRCCanvas;

// Takes over the node and gives its bytes as one run. A coded node hands out its code in chunks
// rather than pixel rows, so only the n bytes each read reports are kept: a short last chunk adds
// no stale tail from the buffer. Reading stops at the first result of 0 or less, so a read error
// shows up as missing bytes in the caller's comparison.
std::vector<uint8_t> code_bytes(RstRoot* node) {
    RstNodePtr held(node);
    std::vector<uint8_t> v;
    auto* r = held.as<RstRead>();
    EXPECT_NE(r, nullptr);
    if (r) {
        std::vector<uint8_t> line(size_t(r->line_bytes()));
        for (int n; (n = r->read(line.data())) > 0;) {
            v.insert(v.end(), line.begin(), line.begin() + n);
        }
    }
    return v;
}

// The offset and length of the one strip tiffinfo -s tells.
std::pair<int, int> g4_strip(const std::string& tiff) {
    const kv::test::ToolResult r = kv::test::run_tool({"tiffinfo", "-s", tiff});
    EXPECT_TRUE(r.ok()) << r.err;
    const size_t at = r.out.find("0: [");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return void and this function returns
    // a pair. The early return of {0, 0} makes the caller's check that the length is above 0 stop
    // the test.
    EXPECT_NE(at, std::string::npos) << r.out;
    if (at == std::string::npos) {
        return {0, 0};
    }
    // Skips the four characters of "0: [" and blanks the comma and the bracket, so that plain
    // stream extraction finds two integers: "0: [8, 512]" becomes "8  512 " and gives offset 8 and
    // length 512.
    std::string rest = r.out.substr(at + 4);
    for (char& c : rest) {
        if (c == ',' || c == ']') {
            c = ' ';
        }
    }
    std::istringstream in(rest);
    int offset = 0, length = 0;
    in >> offset >> length;
    return {offset, length};
}

// Two decoders in a row: the MMR code becomes runs and the runs become pixel rows, which drain
// collects into a raster.
Raster decode_mmr(RstRoot* coded) {
    return ims_peer::drain(RstDecodeRLE::create(RstDecodeMMR::create(coded)));
}

TEST(ReadIMTPeer, ObjectsOfOutsideCodersComeBackAsTheSource) {
    REQUIRE_TOOLS("cjpeg", "djpeg", "convert", "tiffinfo");
    ASSERT_TRUE(kv::test::have_python_modules({"PIL", "numpy"}));
    TempDir dir;
    const Raster photo = kv::test::make_raster_page(120, 80, 3, 5);
    kv::test::write_pnm(dir.file("photo.ppm"), photo);
    Raster gray = kv::test::make_raster_page(64, 40, 1, 6);
    kv::test::write_pnm(dir.file("gray.pgm"), gray);
    // 203 pixels do not fill whole bytes: a row takes 26 bytes, or 208 bits, and its last 5 bits
    // are padding. The checks on this page therefore compare significant bits and not raw bytes.
    const Raster text = kv::test::make_noise(203, 57, 1, 1, 9);
    kv::test::write_pnm(dir.file("text.pbm"), text);
    ASSERT_TRUE(kv::test::run_tool({"cjpeg", "-quality", "80", "-sample", "2x2", "-outfile",
                                    dir.file("photo.jpg"), dir.file("photo.ppm")})
                    .ok());
    ASSERT_TRUE(kv::test::run_tool({"cjpeg", "-grayscale", "-quality", "80", "-outfile",
                                    dir.file("gray.jpg"), dir.file("gray.pgm")})
                    .ok());
    const kv::test::ToolResult g4 = kv::test::run_tool(
        {"convert", dir.file("text.pbm"), "-compress", "Group4", dir.file("text.tif")});
    ASSERT_TRUE(g4.ok()) << g4.err;
    // The G4 code sits somewhere inside the TIFF, so the spec below names the strip's offset and
    // length, and the TIFF's own header and tags stay out of the data stream.
    const auto [strip_at, strip_length] = g4_strip(dir.file("text.tif"));
    ASSERT_GT(strip_length, 0);
    // Raw rows as Pillow reads the page.
    const kv::test::PillowPage pil = kv::test::pillow_read(dir.file("photo.ppm"));
    ASSERT_TRUE(pil.ok) << pil.error;
    kv::test::write_bytes(dir.file("photo.raw"), pil.bytes);

    // Each box is given as left, top, width, height. The fourth object's box is 240 by 160 for a
    // raster of 120 by 80, so a reader that took the box from the pixel size would fail there. The
    // third and fifth objects use the same strip, once as a mask with a colour and once as an
    // image.
    const std::string spec = R"({"page": [2480, 3508, 300], "objects": [
 {"type": 1, "compression": 32, "space": 39, "w": 120, "h": 80, "box": [10, 20, 120, 80],
  "file": ")" + dir.file("photo.jpg") +
                             R"("},
 {"type": 1, "compression": 32, "space": 18, "w": 64, "h": 40, "box": [300, 400, 64, 40],
  "file": ")" + dir.file("gray.jpg") +
                             R"("},
 {"type": 3, "compression": 17, "space": 33, "w": 203, "h": 57, "box": [500, 600, 203, 57],
  "file": ")" + dir.file("text.tif") +
                             R"(", "offset": )" + std::to_string(strip_at) + R"(, "length": )" +
                             std::to_string(strip_length) + R"(, "sep": [255, 0, 0]},
 {"type": 1, "compression": 1, "space": 33, "w": 120, "h": 80, "box": [0, 1000, 240, 160],
  "file": ")" + dir.file("photo.raw") +
                             R"("},
 {"type": 7, "compression": 17, "space": 1, "w": 203, "h": 57, "box": [1, 2, 203, 57],
  "file": ")" + dir.file("text.tif") +
                             R"(", "offset": )" + std::to_string(strip_at) + R"(, "length": )" +
                             std::to_string(strip_length) + R"(}]})";
    kv::test::write_text(dir.file("spec.json"), spec);
    const vmz_oracle::Result made =
        ims_peer::make_imt(dir.file("spec.json"), dir.file("page.imt"), dir.file("page.dat"));
    ASSERT_TRUE(made.ok) << made.error;

    const std::vector<uint8_t> records = kv::test::read_bytes(dir.file("page.imt"));
    const std::vector<uint8_t> data = kv::test::read_bytes(dir.file("page.dat"));
    // The storages point into the two vectors and the canvas reads through the storages. Declared
    // in this order they are destroyed in reverse, the canvas first; moving the canvas above them
    // would break that.
    ByteArrayInputStorage r(records.data(), int(records.size()));
    ByteArrayInputStorage d(data.data(), int(data.size()));
    std::unique_ptr<Canvas> c(RstReadIMTToMRCCanvas::create(&r, &d, nullptr));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width, 2480);
    EXPECT_EQ(c->height, 3508);
    ASSERT_EQ(c->objects.size(), 5u);
    // Listed as left, right, top, bottom with inclusive edges: left 10 and width 120 give right 10
    // + 120 - 1 = 129, and top 20 with height 80 gives bottom 99.
    const Canvas::Rectangle boxes[] = {{10, 129, 20, 99},
                                       {300, 363, 400, 439},
                                       {500, 702, 600, 656},
                                       {0, 239, 1000, 1159},
                                       {1, 203, 2, 58}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Canvas::Rectangle& b = c->objects[i]->rectangle;
        EXPECT_EQ(b.left, boxes[i].left);
        EXPECT_EQ(b.right, boxes[i].right);
        EXPECT_EQ(b.top, boxes[i].top);
        EXPECT_EQ(b.bottom, boxes[i].bottom);
    }
    // The page is not bilevel: its first object is a colour image.
    EXPECT_EQ(c->background().color_type, rst_color_type_gray());

    // The colour JPEG: cjpeg's bytes, as djpeg decodes them.
    auto* photo_object = dynamic_cast<Canvas::UnmaskedImage*>(c->objects[0]);
    ASSERT_NE(photo_object, nullptr);
    RstNodePtr photo_image(photo_object->image());
    // The header is copied here because code_bytes below takes the node and ends it.
    const RstHeader ph(*photo_image.get());
    EXPECT_EQ(ph.encoding_form, RST_ENCODE_JPEG);
    EXPECT_EQ(ph.color_type, rst_color_type_ycbcr());
    // Compares the code itself, not pixels: the canvas must pass the JPEG through without decoding
    // or recoding it.
    EXPECT_EQ(code_bytes(photo_image.release()), kv::test::read_bytes(dir.file("photo.jpg")));

    // The gray JPEG decodes to djpeg's pixels exactly.
    auto* gray_object = dynamic_cast<Canvas::UnmaskedImage*>(c->objects[1]);
    ASSERT_NE(gray_object, nullptr);
    const std::vector<uint8_t> gray_jpeg = code_bytes(gray_object->image());
    EXPECT_EQ(gray_jpeg, kv::test::read_bytes(dir.file("gray.jpg")));
    ASSERT_TRUE(kv::test::run_tool(
                    {"djpeg", "-pnm", "-outfile", dir.file("gray_djpeg.pgm"), dir.file("gray.jpg")})
                    .ok());
    // The bytes taken from the canvas are decoded, not the file on disk, so this covers the whole
    // path from the data stream to the pixels. With a single gray component no chroma upsampling
    // or colour conversion can make the two decoders differ.
    ByteArrayInputStorage gray_in(gray_jpeg.data(), int(gray_jpeg.size()));
    const Raster decoded = ims_peer::drain(RstReadJPEG::create(&gray_in, nullptr, nullptr));
    const Raster djpeg = kv::test::read_pnm(dir.file("gray_djpeg.pgm"));
    EXPECT_EQ(decoded.bytes, djpeg.bytes);

    // The masked colour: red, its G4 mask the source's bits.
    auto* color = dynamic_cast<Canvas::MaskedColor*>(c->objects[2]);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->color().color_type, rst_color_type_rgb());
    EXPECT_EQ(color->color().samples, (std::vector<uint8_t>{255, 0, 0}));
    const Raster mask = decode_mmr(color->mask());
    EXPECT_EQ(ims_peer::significant_bits(mask), ims_peer::significant_bits(text));

    // Raw rows: Pillow's pixels.
    auto* raw_object = dynamic_cast<Canvas::UnmaskedImage*>(c->objects[3]);
    ASSERT_NE(raw_object, nullptr);
    // The image keeps its own 120 by 80 pixels, 120 * 80 * 3 = 28800 bytes, although its box is
    // twice as large each way: the reader places the raster but does not scale it.
    EXPECT_EQ(ims_peer::drain(raw_object->image()).bytes, pil.bytes);

    // The bilevel image.
    auto* bilevel = dynamic_cast<Canvas::UnmaskedImage*>(c->objects[4]);
    ASSERT_NE(bilevel, nullptr);
    EXPECT_EQ(ims_peer::significant_bits(decode_mmr(bilevel->image())),
              ims_peer::significant_bits(text));
}

} // namespace
