// The page canvas and the page header against poppler and qpdf: G4 pages of
// both TIFF polarities decode (through our MMR decoder) to the pixels
// pdfimages extracts, a red G4 mask covers the pixels pdftoppm paints red,
// and a page of our own writer gives its header and its thumbnail's bytes.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/core/color_type.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/write_code.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pdf/write_pdf_manager.h"
#include "imaging/pdf/write_pdf_option.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"
#include "tests/support/files.h"
#include "tests/support/raster_rig.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace pdfread_test;
using kv::test::run_tool;
using Canvas = RstMRCCanvas;

namespace {

// SetUp() checks only that the interpreter exists. The scripts and commands also need the PIL and
// img2pdf modules, and a missing one shows as a failed run with its stderr, not as a skip.
const char* kPython = "/usr/bin/python3";

// A bilevel pattern saved as G4 TIFFs; tiffset then marks one copy
// min-is-white and the other min-is-black over the same coded strip, and
// the strip's bytes are kept for a hand-made mask.
const char* kMakeG4 = R"(
import struct, sys
from PIL import Image, ImageDraw
d = sys.argv[1]
bw = Image.new('1', (203, 97), 1)
dr = ImageDraw.Draw(bw)
dr.rectangle((10, 10, 120, 60), fill=0)
dr.ellipse((100, 30, 190, 90), fill=0)
for x in range(0, 203, 7):
    dr.line((x, 0, x, 8), fill=0)
bw.save(d + '/g4.tif', compression='group4', dpi=(300, 300))
t = open(d + '/g4.tif', 'rb').read()
e = '<' if t[:2] == b'II' else '>'
ifd = struct.unpack(e + 'I', t[4:8])[0]
n = struct.unpack(e + 'H', t[ifd:ifd + 2])[0]
tags = {}
for i in range(n):
    tag, typ, cnt, val = struct.unpack(e + 'HHII', t[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
    if typ == 3:
        val = struct.unpack(e + 'H', t[ifd + 10 + 12 * i:ifd + 12 + 12 * i])[0]
    tags[tag] = val
open(d + '/g4.strip', 'wb').write(t[tags[273]:tags[273] + tags[279]])
)";

// The pixels of an image file as 8-bit gray bytes.
const char* kGrayBytes = R"(
import sys
from PIL import Image
sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('L').tobytes())
)";

// The check is an EXPECT because gtest's ASSERT macros return from the function and cannot stand
// in a constructor. A failed open is therefore recorded and the test runs on.
struct OpenPdf {
    BufferedFileInputStorage storage;
    explicit OpenPdf(const std::string& path) { EXPECT_TRUE(storage.open(path)); }
};

// Lines are appended with nothing between them, so a comparison sees only the byte stream and not
// where a reader happened to cut it.
std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& lines) {
    std::vector<uint8_t> v;
    for (const auto& l : lines) {
        v.insert(v.end(), l.begin(), l.end());
    }
    return v;
}

// The packed lines of a G4 raster of the canvas, decoded by our MMR decoder
// (the raster is the canvas's; it is ended with the decoder).
std::vector<std::vector<uint8_t>> mmr_lines(RstRoot* coded) {
    // The MMR decoder reads the coded raster and the RLE decoder above it gives packed rows. If
    // the chain cannot be made, the empty result fails the caller's check for 97 lines before any
    // row is indexed.
    RstNodePtr packed(RstDecodeRLE::create(RstDecodeMMR::create(coded)));
    EXPECT_TRUE(packed);
    return packed ? kv::test::drain_lines(packed.get()) : std::vector<std::vector<uint8_t>>{};
}

// The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, shifted right by 5. There
// is no range check, so x must lie within the line; the last of 203 pixels is in byte 25.
bool bit(const std::vector<uint8_t>& line, int x) {
    return (line[size_t(x / 8)] >> (7 - x % 8)) & 1;
}

// gtest builds a new fixture for each test, so every test has its own directory with a fresh
// g4.tif and g4.strip, and files of the same name cannot meet.
class PdfCanvasPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp() keeps the test body from running, so the tests can
        // rely on these tools and on both G4 files.
        for (const char* tool : {kPython, "pdfimages", "pdftoppm", "tiffset", "qpdf"}) {
            if (!kv::test::have_tool(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
            }
        }
        auto r = run_tool({kPython, "-c", kMakeG4, dir_.path()});
        ASSERT_TRUE(r.ok()) << r.err;
    }

    kv::test::TempDir dir_{"kvpdfcanvaspeer"};
};

} // namespace

TEST_F(PdfCanvasPeer, G4PagesOfBothPolaritiesArePdfimagesPixels) {
    const auto tiff = kv::test::read_bytes(dir_.file("g4.tif"));
    // Tag 262 is the TIFF photometric interpretation. Only the tag differs between the two copies,
    // so the same coded strip must come out as two opposite pictures, and a reader that ignored
    // the polarity would fail one of the rounds.
    for (const char* photometric : {"0", "1"}) {
        SCOPED_TRACE(std::string("photometric ") + photometric);
        const std::string tif = dir_.file(std::string("p") + photometric + ".tif");
        kv::test::write_bytes(tif, tiff);
        // tiffset changes the file in place, which is why each round first writes its own copy of
        // g4.tif.
        ASSERT_TRUE(run_tool({"tiffset", "-s", "262", photometric, tif}).ok());
        const std::string pdf = dir_.file(std::string("p") + photometric + ".pdf");
        auto m = run_tool({kPython, "-m", "img2pdf", "-o", pdf, tif});
        ASSERT_TRUE(m.ok()) << m.err;
        auto x = run_tool({"pdfimages", "-png", pdf, dir_.file(std::string("x") + photometric)});
        ASSERT_TRUE(x.ok()) << x.err;
        auto g = run_tool(
            {kPython, "-c", kGrayBytes, dir_.file(std::string("x") + photometric + "-000.png")});
        ASSERT_TRUE(g.ok()) << g.err;
        // One byte per pixel is expected, 19691 in all. The loops below index g.out by y * 203 + x
        // and depend on this size.
        ASSERT_EQ(g.out.size(), size_t(203 * 97));

        OpenPdf f(pdf);
        std::unique_ptr<Canvas> canvas(RstReadPDFToMRCCanvas::create(&f.storage, 1));
        ASSERT_NE(canvas, nullptr);
        // At 300 dpi the page is only about 48.7 by 23.3 points, so a size of 203 by 97 shows that
        // the canvas is measured in the image's pixels and not in points.
        EXPECT_EQ(canvas->width, 203);
        EXPECT_EQ(canvas->height, 97);
        ASSERT_EQ(canvas->objects.size(), 1u);
        auto* o = dynamic_cast<Canvas::UnmaskedImage*>(canvas->objects[0]);
        ASSERT_NE(o, nullptr);
        // Each image() is a reader of its own, ended with the decoder.
        RstRoot* coded = o->image();
        ASSERT_NE(coded, nullptr);
        // The colour type has to be read here, because mmr_lines() ends the coded reader.
        const bool one_is_black = RstHeader(*coded).color_type == rst_color_type_gray_reverse();
        const auto lines = mmr_lines(coded);
        ASSERT_EQ(lines.size(), 97u);
        size_t wrong = 0, black = 0;
        for (int y = 0; y < 97; ++y) {
            for (int x = 0; x < 203; ++x) {
                // Comparing the bit with one_is_black turns either polarity into "is black": a set
                // bit is black in reversed gray, a clear bit is black otherwise.
                const bool ours_black = bit(lines[size_t(y)], x) == one_is_black;
                const bool theirs_black = uint8_t(g.out[size_t(y * 203 + x)]) < 128;
                wrong += ours_black != theirs_black;
                black += theirs_black;
            }
        }
        EXPECT_EQ(wrong, 0u);
        // Both bounds keep the comparison meaningful: two blank or two solid pages would also
        // agree in every pixel.
        EXPECT_GT(black, 1000u);
        EXPECT_LT(black, size_t(203 * 97 - 1000));
    }
}

TEST_F(PdfCanvasPeer, ARedG4MaskCoversThePixelsPdftoppmPaintsRed) {
    const auto strip = kv::test::read_bytes(dir_.file("g4.strip"));
    // A negative /K selects G4. With /BlackIs1 and /Decode left at their defaults, black runs
    // decode to 0 and a mask paints where its samples are 0, so the coded black pixels are the
    // ones that take the fill colour.
    const std::string mask = stream_body(
        "/Type /XObject /Subtype /Image /Width 203 /Height 97 /ImageMask true "
        "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 "
        "/Rows 97 >>",
        std::string(strip.begin(), strip.end()));
    const std::string path = dir_.file("mask.pdf");
    // The matrix stretches the unit square to 203 by 97 points over a page of the same size, so at
    // 72 dpi one mask sample falls on one rendered pixel.
    kv::test::write_text(path, one_page_pdf("q 1 0 0 rg 203 0 0 97 0 0 cm /Im0 Do Q",
                                            "<< /XObject << /Im0 5 0 R >> >>", {mask},
                                            "/MediaBox [0 0 203 97]"));
    // Antialiasing is off so that edge pixels are fully red or fully white; blended ones would not
    // fit the thresholds below.
    auto r = run_tool(
        {"pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", path, dir_.file("render")});
    ASSERT_TRUE(r.ok()) << r.err;
    const kv::test::Raster page = kv::test::read_pnm(dir_.file("render-1.ppm"));
    // These are fatal because the loop below walks the raw rows of the render with the fixed size
    // 203 by 97.
    ASSERT_EQ(page.header.width, 203);
    ASSERT_EQ(page.header.height, 97);

    OpenPdf f(path);
    std::unique_ptr<Canvas> canvas(RstReadPDFToMRCCanvas::create(&f.storage, 1));
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->objects.size(), 1u);
    auto* o = dynamic_cast<Canvas::MaskedColor*>(canvas->objects[0]);
    ASSERT_NE(o, nullptr);
    // The operands 1 0 0 of rg arrive as 8-bit samples, 1 becoming 255.
    EXPECT_EQ(o->color().samples.at(0), 255);
    EXPECT_EQ(o->color().samples.at(1), 0);
    EXPECT_EQ(o->color().samples.at(2), 0);
    // The right edge is inclusive, hence the + 1: a mask starting at 0 ends at 202.
    EXPECT_EQ(o->rectangle.right - o->rectangle.left + 1, 203);
    const auto lines = mmr_lines(o->mask());
    ASSERT_EQ(lines.size(), 97u);
    size_t wrong = 0, red = 0;
    for (int y = 0; y < 97; ++y) {
        const uint8_t* row = page.line(y);
        for (int x = 0; x < 203; ++x) {
            const uint8_t* px = row + 3 * x;
            // White paper also has a high red sample, so green and blue must be low as well for a
            // pixel to count as painted.
            const bool painted = px[0] > 200 && px[1] < 60 && px[2] < 60;
            wrong += painted != bit(lines[size_t(y)], x);
            red += painted;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(red, 1000u);
}

TEST_F(PdfCanvasPeer, OurWritersPageGivesItsHeaderAndThumbnailBytes) {
    const std::string path = dir_.file("ours.pdf");
    {
        // The inner block destroys the output storage before the file is opened for reading, and
        // the manager writing through it is released earlier still.
        FileOutputStorage out(path);
        RstWritePDFManager* m = RstWritePDFManager::create(&out, nullptr, false);
        ASSERT_NE(m, nullptr);
        const kv::test::Raster page = kv::test::make_raster_page(1700, 2200, 3, 5);
        // The thumbnail's size differs from the page's, so a header that mixed up the two JPEG
        // streams would show in the width and height checks.
        const kv::test::Raster small = kv::test::make_raster_page(81, 105, 3, 6);
        RstEncodeJPEGOption q(75, RST_JPEG_SAMPLING_422);
        RstRoot* thumb = RstEncodeJPEG::create(kv::test::raster_reader(small), nullptr);
        RstRoot* image = RstEncodeJPEG::create(kv::test::raster_reader(page), &q);
        ASSERT_NE(thumb, nullptr);
        ASSERT_NE(image, nullptr);
        const RstHeader h(*image);
        RstWritePDFOption option(4, 200, true, 75, 3, 0);
        m->apply_page_option(option);
        // The manager's calls follow the order of the page: the page object, the thumbnail, the
        // contents, then the image. The same thumb reader serves both the page object and
        // write_thumbnail().
        m->write_page_object(h, thumb, 200, 0);
        m->write_thumbnail(thumb);
        m->write_image_page_contents(h);
        m->start_image(h);
        // The coded image goes straight into the storage the manager also writes to, so it has to
        // be copied completely between start_image() and end_page().
        RstWrite* w = RstWriteCode::create(image, &out, false);
        while (w->write() != 0) {
        }
        w->end();
        m->end_page();
        RstWriteMultiPageManager::release(m);
    }
    const std::string text = kv::test::read_text(path);
    std::smatch thumb_ref;
    // The thumbnail's object number is taken from the file itself, so the qpdf call below does not
    // depend on how the writer numbers its objects.
    ASSERT_TRUE(std::regex_search(text, thumb_ref, std::regex("/Thumb (\\d+) 0 R")));

    OpenPdf f(path);
    // Page 0 asks for the chain of all pages; with a single page it starts at page 1 and next() is
    // null.
    std::unique_ptr<RstPrivateHeader> any(RstReadPDF::private_header(&f.storage, 0));
    auto* h = dynamic_cast<RstReadPDFHeader*>(any.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->status(), 1);
    EXPECT_EQ(h->page(), 1);
    EXPECT_EQ(h->next(), nullptr);
    EXPECT_EQ(h->x_resolution(), 200);
    EXPECT_EQ(h->header().width, 1700);
    EXPECT_EQ(h->header().height, 2200);
    EXPECT_EQ(h->header().samples, 3);
    EXPECT_EQ(h->header().encoding_form, RST_ENCODE_JPEG)
        << "the thumbnail leaves the page's coding";
    EXPECT_EQ(h->object_count(), 1);
    EXPECT_TRUE(h->has_thumbnail());
    ASSERT_NE(h->thumbnail_header(), nullptr);
    EXPECT_EQ(h->thumbnail_header()->width, 81);
    EXPECT_EQ(h->thumbnail_header()->height, 105);

    // The raw stream data is what lies in the file with no filter undone, here the JPEG bytes,
    // which is the form the thumbnail reader must deliver too.
    auto raw = run_tool({"qpdf", "--show-object=" + thumb_ref[1].str(), "--raw-stream-data", path});
    ASSERT_TRUE(raw.ok()) << raw.err;
    RstNodePtr reader(RstReadPDFThumbnailCode::create(&f.storage, 1));
    ASSERT_TRUE(reader);
    const auto bytes = joined(kv::test::drain_lines(reader.get()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), raw.out);
}

// img2pdf embeds the JPEG without coding it again and pdfimages -all writes it out in its own
// format, so the canvas's reader has to pass the stream through unchanged.
TEST_F(PdfCanvasPeer, JpegObjectsAreTheBytesPdfimagesExtracts) {
    auto r = run_tool({kPython, "-c",
                       "import sys\nfrom PIL import Image, ImageDraw\n"
                       "im = Image.new('RGB', (170, 220), (200, 30, 40))\n"
                       "ImageDraw.Draw(im).ellipse((10, 10, 150, 200), fill=(10, 220, 90))\n"
                       "im.save(sys.argv[1], dpi=(200, 200), quality=80)\n",
                       dir_.file("c.jpg")});
    ASSERT_TRUE(r.ok()) << r.err;
    const std::string pdf = dir_.file("jpeg.pdf");
    auto m = run_tool({kPython, "-m", "img2pdf", "-o", pdf, dir_.file("c.jpg")});
    ASSERT_TRUE(m.ok()) << m.err;
    auto x = run_tool({"pdfimages", "-all", pdf, dir_.file("j")});
    ASSERT_TRUE(x.ok()) << x.err;
    const auto extracted = kv::test::read_bytes(dir_.file("j-000.jpg"));

    OpenPdf f(pdf);
    std::unique_ptr<Canvas> canvas(RstReadPDFToMRCCanvas::create(&f.storage, 1));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->width, 170);
    EXPECT_EQ(canvas->height, 220);
    ASSERT_EQ(canvas->objects.size(), 1u);
    auto* o = dynamic_cast<Canvas::UnmaskedImage*>(canvas->objects[0]);
    ASSERT_NE(o, nullptr);
    // No decoder takes this reader over, so the node pointer holds it and ends it.
    RstNodePtr coded(o->image());
    EXPECT_EQ(joined(kv::test::drain_lines(coded.get())), extracted);

    std::unique_ptr<RstPrivateHeader> any(RstReadPDF::private_header(&f.storage, 1));
    auto* h = dynamic_cast<RstReadPDFHeader*>(any.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->x_resolution(), 200);
    EXPECT_EQ(h->header().samples, 3);
    EXPECT_EQ(h->header().encoding_form, RST_ENCODE_JPEG);
}

TEST_F(PdfCanvasPeer, EncryptedFilesGiveAHeaderThatTellsUnsupported) {
    const std::string pdf = dir_.file("plain.pdf");
    auto m = run_tool({kPython, "-m", "img2pdf", "-o", pdf, dir_.file("g4.tif")});
    ASSERT_TRUE(m.ok()) << m.err;
    const std::string enc = dir_.file("enc.pdf");
    // The arguments are the user password, the owner password and the key length. As the user
    // password is not empty, the file cannot be opened without one.
    auto e = run_tool({"qpdf", "--encrypt", "u", "o", "256", "--", pdf, enc});
    ASSERT_TRUE(e.ok()) << e.err;
    OpenPdf f(enc);
    std::unique_ptr<RstPrivateHeader> any(RstReadPDF::private_header(&f.storage, 1));
    auto* h = dynamic_cast<RstReadPDFHeader*>(any.get());
    // The header must exist even though the page cannot be read; the refusal is told by its status
    // alone.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->status(), -50);
}
