// Mixed-raster pages through the document manager: the golden page's objects,
// numbers and contents byte for byte; a masked image first, an empty canvas
// and a thumbnail page numbered without a gap; one stream per image and no
// object written twice; masks of both codings painting their ink; colour
// operators; image writers called out of turn; pages ended before all their
// images; a storage failing inside page 2's masked image.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/status.h"
#include "imaging/pdf/tests/mrc_page_support.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "tests/support/raster_rig.h"

namespace {

using namespace pdf_test;
using namespace std::string_literals;
using Canvas = RstMRCCanvas;

// Counts occurrences, overlapping ones included, as the search resumes one character after each
// match.
size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

// The text of object `number`, from "N 0 obj\n" to its "endobj".
std::string object_text(const std::string& pdf, int number) {
    // The leading newline keeps a search for object 5 from stopping at "15 0 obj".
    const std::string head = "\n" + std::to_string(number) + " 0 obj\n";
    const size_t at = pdf.find(head);
    if (at == std::string::npos) {
        // A missing object gives an empty text, so the callers' comparisons fail instead of
        // reading elsewhere.
        return {};
    }
    const size_t end = pdf.find("endobj\n", at + 1);
    // Starts after the newline that was matched and stops before "endobj", so the text begins with
    // the object's number.
    return pdf.substr(at + 1, end - at - 1);
}

// Checks the one cross-reference subsection: every number below /Size has
// an entry, in use entries point at their objects, each object once.
void expect_sound_xref(const std::string& pdf, int size) {
    // `size` is one more than the highest number in use, since entry 0 is counted too: 16 for
    // objects 1 to 15. The last match is taken, as the table stands near the end of the file.
    const std::string head = "xref\n0 " + std::to_string(size) + "\n";
    const size_t xref = pdf.rfind(head);
    ASSERT_NE(xref, std::string::npos) << head;
    EXPECT_NE(pdf.find("/Size " + std::to_string(size) + " "), std::string::npos);
    for (int n = 1; n < size; ++n) {
        // Entries are 20 bytes long and open with a 10-digit offset. Entry 5 thus starts 100 bytes
        // after the head line, entry 0 being the free one.
        const size_t offset = std::stoul(pdf.substr(xref + head.size() + 20 * size_t(n), 10));
        const std::string obj = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.substr(offset, obj.size()), obj) << "entry " << n;
    }
    // Numbers at and above the size belong to a page that was dropped; the
    // objects after such a page may follow its last bytes directly.
    std::map<int, int> seen;
    std::vector<int> all;
    // The pattern asks for no newline before the number, so that an object directly after a
    // dropped page's last bytes is found. It is a named variable because the iterators keep a
    // pointer to it.
    std::regex obj("(\\d+) 0 obj\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), obj); it != std::sregex_iterator();
         ++it) {
        all.push_back(std::stoi((*it)[1]));
    }
    for (int n : all) {
        // The bytes of a dropped page stay in the file, and its objects are left out of the count
        // here.
        if (n < size) {
            ++seen[n];
        }
    }
    // One less than the size, because number 0 has no object.
    EXPECT_EQ(int(seen.size()), size - 1) << "every number has its object";
    for (const auto& [n, times] : seen) {
        EXPECT_EQ(times, 1) << "object " << n << " written " << times << " times";
    }
}

// Fixes the manager's clock for the tests that drive a manager themselves and clears it
// afterwards, so that the setting does not reach other tests. write_mrc_document sets and clears
// the same clock, so a manager created after such a call runs without the fixed time.
struct MrcFixture : ::testing::Test {
    void SetUp() override { RstWritePDFManager::set_clock(&fixed_time); }
    void TearDown() override { RstWritePDFManager::set_clock(nullptr); }
};

TEST_F(MrcFixture, GoldenPageLayout) {
    // Page object 4 is followed by the contents and their length (5, 6), the resources (7) and a
    // pair of stream and length for each image. Objects 1 to 3 come last: 3 is the parent whose
    // /Kids lists the pages, which are not all known before the file is closed.
    const std::string pdf = golden_mrc_document();
    EXPECT_EQ(object_order(pdf),
              (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2, 3}));
    expect_sound_xref(pdf, 16);
    // At 200 ppi a pixel is 72 / 200 = 0.36 points. The stencil is 1000 x 200 pixels, so 360 x 72
    // points, with its left edge at 100 x 0.36 = 36. PDF measures upwards from the bottom: its
    // last row is 399, leaving 2200 - 399 - 1 = 1800 rows below, or 648 points. The image has 2200
    // - 1299 - 1 = 900 rows below it, or 324 points.
    const std::string contents =
        "\nq 612.00 0 0 792.00 0.00 0.00 cm /Im0 Do Q\n 0.00 g\nq 360.00 0 0 72.00 36.00 "
        "648.00 cm /Im1 Do Q\nq 144.00 0 0 108.00 360.00 324.00 cm /Im2 Do Q";
    // Guards the expected text itself: object 6 must state this same number. The first newline
    // counts towards it, the one before "endstream" does not.
    ASSERT_EQ(contents.size(), 143u);
    EXPECT_EQ(object_text(pdf, 5),
              "5 0 obj\n<</Length 6 0 R\n>>\nstream\n" + contents + "\nendstream\n");
    EXPECT_EQ(object_text(pdf, 6), "6 0 obj\n143\n");
    // The mask, object 14, has no /Im name: it is reached through the image's /Mask entry and is
    // not painted by itself.
    EXPECT_EQ(object_text(pdf, 7), "7 0 obj\n<<\n/ProcSet [/PDF /ImageC /ImageB]\n/XObject "
                                   "<</Im0 8 0 R\n/Im1 10 0 R\n/Im2 12 0 R\n>>\n>>\n");
    // 1700 x 0.36 = 612 and 2200 x 0.36 = 792: without media options the page is as large as the
    // canvas.
    EXPECT_EQ(object_text(pdf, 4), "4 0 obj\n<<\n/Type /Page /Parent 3 0 R\n/Resources 7 0 R\n"
                                   "/Contents 5 0 R\n/MediaBox [0 0 612.00 792.00]\n>>\n");
    // One stream for the contents and each image, each ended once: the page
    // end opens and closes none of its own.
    EXPECT_EQ(count(pdf, "\nstream\n"), 5u);
    EXPECT_EQ(count(pdf, "\nendstream\n"), 5u);
    EXPECT_EQ(count(pdf, " 0 obj\n"), count(pdf, "endobj\n"));
    // The heads run up to FF D8, the marker that opens a JPEG stream, which shows that the coded
    // data starts right after the stream keyword.
    const std::string picture_head =
        "<<\n/Type /XObject /Subtype /Image\n/Width 850 /Height 1100 /BitsPerComponent 8 "
        "/Length 9 0 R\n/Filter /DCTDecode\n/ColorSpace /DeviceRGB\n>>\nstream\n\xFF\xD8"s;
    const std::string image_head =
        "<<\n/Type /XObject /Subtype /Image\n/Width 200 /Height 150 /BitsPerComponent 8 "
        "/Length 13 0 R\n/Filter /DCTDecode\n/ColorSpace /DeviceRGB /Mask 14 0 R\n>>\n"s;
    const std::string stencil = object_text(pdf, 10);
    // /K -1 stands for Group 4 coding, and /Columns must equal the mask's width for the rows to
    // decode.
    EXPECT_NE(stencil.find("/Width 1000 /Height 200 /BitsPerComponent 1 /Length 11 0 R\n/Filter "
                           "/CCITTFaxDecode /DecodeParms <<\n/K -1 /Columns 1000>>\n/ImageMask "
                           "true\n>>\nstream\n"),
              std::string::npos)
        << stencil.substr(0, 200);
    EXPECT_EQ(stencil.find("/Decode ["), std::string::npos) << "MMR masks paint their black";
    const std::string image = object_text(pdf, 12);
    // Nine characters are the seven of "stream" with its newline and the two marker bytes.
    EXPECT_EQ(image.substr(0, image.find("stream\n") + 9),
              "12 0 obj\n"s + image_head + "stream\n\xFF\xD8"s);
    // Skips "8 0 obj" and its newline, eight characters.
    EXPECT_EQ(object_text(pdf, 8).substr(8, picture_head.size()), picture_head);
    EXPECT_NE(object_text(pdf, 14).find("/K -1 /Columns 400>>\n/ImageMask true\n>>\nstream\n"),
              std::string::npos);
    // Each length object holds its stream's length.
    for (int n : {8, 10, 12, 14}) {
        // Image n has its length in object n + 1. The end is searched for from the back, since
        // coded data may hold any bytes, and the newline before "endstream" is not part of the
        // length.
        const std::string o = object_text(pdf, n);
        const size_t start = o.find("stream\n") + 7;
        const size_t end = o.rfind("\nendstream\n");
        EXPECT_EQ(object_text(pdf, n + 1),
                  std::to_string(n + 1) + " 0 obj\n" + std::to_string(end - start) + "\n");
    }
    EXPECT_NE(pdf.find("/Kids [4 0 R ]\n/Count 1\n"), std::string::npos);
}

TEST_F(MrcFixture, NumbersWithoutGapsForEveryPageShape) {
    // `order` is the sequence of objects in the file and `size` one more than the highest number.
    // Each case changes who gets the numbers 8 and 9, which are set aside before the images are
    // written. In the thumbnail case the thumbnail has them and the images start at 10.
    struct Case {
        const char* name;
        bool masked_first;
        bool empty;
        bool thumbnail;
        std::vector<int> order;
        int size;
        std::string resources;
    };
    const Case cases[] = {
        // The first object claims the reserved pair, then two numbers of the
        // running count, which moves past them.
        {"masked image first",
         true,
         false,
         false,
         {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2, 3},
         14,
         "/XObject <</Im0 8 0 R\n/Im1 12 0 R\n>>"},
        // No object takes the reserved pair: it goes back.
        {"empty canvas", false, true, false, {4, 5, 6, 7, 1, 2, 3}, 8, "/XObject <<>>\n>>"},
        {"thumbnail",
         false,
         false,
         true,
         {4, 8, 9, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 1, 2, 3},
         18,
         "/XObject <</Im0 10 0 R\n/Im1 12 0 R\n/Im2 14 0 R\n>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Canvas> canvas = golden_canvas(c.masked_first);
        if (c.empty) {
            // The list holds plain pointers, so clearing it without releasing the objects would
            // leak them.
            for (Canvas::MRCObject* o : canvas->objects) {
                Canvas::MRCObject::release(o);
            }
            canvas->objects.clear();
        }
        MemoryOutputStorage storage;
        MrcPageOptions options;
        options.thumbnail = c.thumbnail;
        EXPECT_EQ(write_mrc_document(&storage, {canvas.get()}, options), 1);
        const std::string pdf = storage_bytes(storage);
        EXPECT_EQ(object_order(pdf), c.order);
        expect_sound_xref(pdf, c.size);
        EXPECT_NE(pdf.find(c.resources), std::string::npos);
        if (c.masked_first) {
            // The masked image takes 8 and 9, so its mask gets 10 and 11 and the picture follows
            // at 12.
            EXPECT_NE(object_text(pdf, 8).find("/Mask 10 0 R\n"), std::string::npos);
            EXPECT_NE(object_text(pdf, 10).find("/ImageMask true"), std::string::npos);
        }
        if (c.empty) {
            // An empty canvas still has a contents stream, of length 0.
            EXPECT_EQ(object_text(pdf, 6), "6 0 obj\n0\n");
        }
    }
    // A page after an empty one numbers on from it.
    std::unique_ptr<Canvas> empty(Canvas::create(1700, 2200, golden_canvas()->background()));
    std::unique_ptr<Canvas> full = golden_canvas();
    MemoryOutputStorage storage;
    EXPECT_EQ(write_mrc_document(&storage, {empty.get(), full.get()}), 1);
    const std::string pdf = storage_bytes(storage);
    expect_sound_xref(pdf, 20);
    EXPECT_NE(pdf.find("/Kids [4 0 R 8 0 R ]\n/Count 2\n"), std::string::npos);
}

TEST_F(MrcFixture, RawMasksPaintTheirInk) {
    struct Case {
        const RstColorType* type;
        bool decode;
    };
    // A PDF image mask paints where its samples are 0. In reversed gray 1 is ink, so the mask
    // needs /Decode [1 0]; in plain gray 0 is black and the default already fits.
    const Case cases[] = {{rst_color_type_gray_reverse(), true}, {rst_color_type_gray(), false}};
    for (const Case& c : cases) {
        const MrcRasters& r = mrc_rasters();
        // A copy, since the shared raster is const and used by other tests. Just the colour type
        // changes; the bits stay the same. It is declared before the canvas, so it outlives the
        // reader made from it.
        kv::test::Raster mask = r.stencil;
        mask.header.color_type = c.type;
        std::unique_ptr<Canvas> canvas(Canvas::create(1700, 2200, golden_canvas()->background()));
        canvas->objects.push_back(
            Canvas::MaskedColor::create(Canvas::ConstantColor({0}, rst_color_type_gray(), 8),
                                        kv::test::raster_reader(mask), {100, 1099, 200, 399}));
        MemoryOutputStorage storage;
        MrcPageOptions options;
        options.masks = MaskCoding::raw;
        EXPECT_EQ(write_mrc_document(&storage, {canvas.get()}, options), 1);
        const std::string pdf = storage_bytes(storage);
        // The sole object of the canvas takes the pair 8 and 9, hence also the size of 10 below.
        const std::string stencil = object_text(pdf, 8);
        EXPECT_NE(stencil.find("/BitsPerComponent 1 /Length 9 0 R\n"), std::string::npos);
        // Compares two truth values, so the test fails both when /Decode is missing and when it is
        // there without need.
        EXPECT_EQ(stencil.find("/ImageMask true\n/Decode [1 0]\n>>\nstream\n") != std::string::npos,
                  c.decode)
            << stencil.substr(0, 150);
        EXPECT_NE(stencil.find("/ImageMask true\n"), std::string::npos);
        // The raw bits as they came.
        const size_t start = stencil.find("stream\n") + 7;
        // With the bits unchanged in both cases, the polarity rests on /Decode alone.
        EXPECT_EQ(stencil.substr(start, mask.bytes.size()),
                  std::string(mask.bytes.begin(), mask.bytes.end()));
        expect_sound_xref(pdf, 10);
    }
}

TEST_F(MrcFixture, ColourOperatorsOfMaskedColours) {
    struct Case {
        std::vector<uint8_t> samples;
        const RstColorType* type;
        std::string op;
    };
    // Gray is written with two decimals and RGB with three: 51 / 255 = 0.20 and 128 / 255 = 0.502.
    // Reversed gray turns 0 into white, a fourth sample after RGB is ignored, and CMYK and YCbCr
    // are converted to RGB first: no ink at all, or full luma with neutral chroma, gives white.
    const Case cases[] = {
        {{0}, rst_color_type_gray(), "\n 0.00 g\nq "},
        {{255}, rst_color_type_gray(), "\n 1.00 g\nq "},
        {{51}, rst_color_type_gray(), "\n 0.20 g\nq "},
        {{0}, rst_color_type_gray_reverse(), "\n 1.00 g\nq "},
        {{255, 0, 128}, rst_color_type_rgb(), "\n1.000 0.000 0.502 rg\nq "},
        {{255, 0, 128, 9}, rst_color_type_rgb(), "\n1.000 0.000 0.502 rg\nq "},
        {{0, 0, 0, 0}, rst_color_type_cmyk(), "\n1.000 1.000 1.000 rg\nq "},
        {{255, 128, 128}, rst_color_type_ycbcr(), "\n1.000 1.000 1.000 rg\nq "},
    };
    for (const Case& c : cases) {
        // The page is small and the mask's box is larger than it; the case looks just at the
        // colour operator in the contents, object 5.
        std::unique_ptr<Canvas> canvas(Canvas::create(170, 220, golden_canvas()->background()));
        canvas->objects.push_back(Canvas::MaskedColor::create(
            Canvas::ConstantColor(c.samples, c.type, 8),
            kv::test::raster_reader(mrc_rasters().image_mask), {0, 399, 0, 299}));
        MemoryOutputStorage storage;
        EXPECT_EQ(write_mrc_document(&storage, {canvas.get()}), 1);
        EXPECT_NE(object_text(storage_bytes(storage), 5).find(c.op), std::string::npos)
            << c.samples.size() << " samples: " << c.op;
    }
    // A colour of two bytes claims nothing: the page fails and is dropped.
    {
        // The recorder stands in for the throwing default observer and notes each status with its
        // place, so the test can ask for both.
        kv::test::StatusRecorder recorder;
        std::unique_ptr<Canvas> canvas(Canvas::create(170, 220, golden_canvas()->background()));
        canvas->objects.push_back(Canvas::MaskedColor::create(
            Canvas::ConstantColor({1, 2}, rst_color_type_gray(), 8),
            kv::test::raster_reader(mrc_rasters().image_mask), {0, 399, 0, 299}));
        MemoryOutputStorage storage;
        write_mrc_document(&storage, {canvas.get()});
        EXPECT_TRUE(recorder.saw(RST_E_HEADER, "RstPDFObject::write_contents_object"));
        // The failed page was the only one, and a document without a finished page gets no
        // trailer.
        EXPECT_EQ(storage_bytes(storage).find("trailer"), std::string::npos);
    }
}

TEST_F(MrcFixture, PlacementOnTheMedia) {
    MemoryOutputStorage storage;
    std::unique_ptr<Canvas> canvas = golden_canvas();
    MrcPageOptions options;
    // The lengths are in hundredths of a millimetre, 2540 to the inch: 1270 x 200 / 2540 = 100
    // pixels.
    options.left = 1270;          // 100 pixels at 200 ppi
    options.top = 2540;           // 200 pixels
    options.media_width = 25400;  // 2000 pixels
    options.media_height = 30480; // 2400 pixels
    EXPECT_EQ(write_mrc_document(&storage, {canvas.get()}, options), 1);
    const std::string pdf = storage_bytes(storage);
    // 25400 is 10 inches, or 720 points, and 30480 is 12 inches, or 864 points.
    EXPECT_NE(pdf.find("/MediaBox [0 0 720.00 864.00]"), std::string::npos);
    // d = 2400 - 2200 = 200: the stencil's bottom edge lies 200 + 2200 - 399
    // - 200 - 1 = 1800 pixels up, its left 100 + 100 across.
    EXPECT_NE(pdf.find("q 612.00 0 0 792.00 36.00 0.00 cm /Im0 Do Q"), std::string::npos);
    // The height 648 is the same as on the golden page, because the media is 200 pixels taller and
    // the canvas is also moved down by 200. Across, (100 + 100) x 0.36 = 72.
    EXPECT_NE(pdf.find("q 360.00 0 0 72.00 72.00 648.00 cm /Im1 Do Q"), std::string::npos);
}

TEST_F(MrcFixture, ImagesOutOfTurnAndPagesEndedBeforeTheirImages) {
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    std::unique_ptr<Canvas> first = golden_canvas();
    ASSERT_EQ(write_mrc_page(m, *first), 1);
    // Page 2: contents written, then only the picture before the page end.
    std::unique_ptr<Canvas> second = golden_canvas();
    // The same header and calls as write_mrc_page makes, spelled out here so that the image
    // writers can be called in the wrong order in between.
    const RstHeader h(1700, 2200, 8, 3, rst_color_type_rgb(), RST_ENCODE_JPEG);
    m->apply_page_option(RstWritePDFOption(4, 200, false, 75, 0, 0));
    m->write_page_object(h, nullptr, 200, 0);
    // The contents come first: they name the canvas objects and so fix which images the manager
    // will accept.
    ASSERT_TRUE(m->write_mrc_page_contents(h, *second));
    {
        kv::test::StatusRecorder recorder;
        // Two masked colours where the canvas has one.
        EXPECT_TRUE(m->write_masked_color(kv::test::raster_reader(mrc_rasters().stencil)));
        // The canvas's single masked colour is already written, so the second call is refused as
        // invalid.
        EXPECT_FALSE(m->write_masked_color(kv::test::raster_reader(mrc_rasters().stencil)));
        EXPECT_TRUE(recorder.saw(RST_E_INVALID, "RstPDFObject::write_masked_color()"));
        // Cleared so that the next check cannot be met by the status recorded above.
        recorder.clear();
        // The mask is the first parameter, so here the 8-bit RGB image stands where a one-bit mask
        // belongs.
        EXPECT_FALSE(m->write_masked_image(mrc_rasters().image.reader(),
                                           kv::test::raster_reader(mrc_rasters().image_mask)))
            << "an 8-bit page for a mask";
        EXPECT_TRUE(recorder.saw(RST_E_HEADER, "RstPDFObject::write_masked_image()"));
    }
    // The picture and the masked image are still owed, so ending the page fails it. The failure
    // shows in the state and in the last recorded status.
    m->end_page();
    EXPECT_EQ(m->state(), RstWritePDFManager::STATE_FAILED) << "images left unwritten";
    EXPECT_EQ(rst_status_context()->last_status(), RST_E_INVALID);
    // A failed page does not fail the document: closing succeeds with page 1 alone.
    EXPECT_TRUE(m->close());
    EXPECT_EQ(m->pages(), 1);
    RstWriteMultiPageManager::release(m);
    const std::string pdf = storage_bytes(storage);
    // Page 1 ends at object 15; the numbers that page 2 used from 16 on are not in the table.
    expect_sound_xref(pdf, 16);
    EXPECT_NE(pdf.find("/Kids [4 0 R ]\n/Count 1\n"), std::string::npos);
    // Resets the recorded status, so that this expected failure is not seen by a later test.
    rst_record_status(RST_OK);
}

TEST_F(MrcFixture, EndingTheFileEndsAPageWhoseImagesAreWritten) {
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    std::unique_ptr<Canvas> canvas(Canvas::create(1700, 2200, golden_canvas()->background()));
    // One object and no picture, so a single image call completes the page.
    canvas->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({0}, rst_color_type_gray(), 8),
        kv::test::raster_reader(mrc_rasters().stencil), {100, 1099, 200, 399}));
    const RstHeader h(1700, 2200, 8, 3, rst_color_type_rgb(), RST_ENCODE_JPEG);
    m->apply_page_option(RstWritePDFOption(4, 200, false, 75, 0, 0));
    m->write_page_object(h, nullptr, 200, 0);
    ASSERT_TRUE(m->write_mrc_page_contents(h, *canvas));
    ASSERT_TRUE(m->write_masked_color(kv::test::raster_reader(mrc_rasters().stencil)));
    // Unlike the page with images left over, this one owes nothing, so close can end it and count
    // it.
    EXPECT_TRUE(m->close()) << "no end_page: the file's end ends the page";
    EXPECT_EQ(m->pages(), 1);
    RstWriteMultiPageManager::release(m);
    // The page uses 4 to 7 and the stencil 8 and 9, so the size is 10.
    expect_sound_xref(storage_bytes(storage), 10);
}

// Writes two golden pages in full to learn the offsets, then again into a storage that stops
// inside page 2. Page 1 must come through unchanged in both runs; whether the document can still
// be closed depends on the storage accepting writes again.
TEST_F(MrcFixture, AStorageFailingInPage2sMaskedImage) {
    std::unique_ptr<Canvas> one = golden_canvas(), two = golden_canvas();
    MemoryOutputStorage whole;
    ASSERT_EQ(write_mrc_document(&whole, {one.get(), two.get()}), 1);
    const std::string good = storage_bytes(whole);
    // Inside page 2's masked image: its image object is 24.
    const int inside = int(good.find("\n24 0 obj\n")) + 200;
    // Page 2 opens with object 16. The added 1 keeps the newline before it, which is the last byte
    // of page 1.
    const int page1_end = int(good.find("\n16 0 obj\n")) + 1;
    for (bool recovers : {true, false}) {
        SCOPED_TRACE(recovers ? "the disk frees up" : "the disk stays full");
        FullStorage storage(inside);
        RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
        ASSERT_EQ(write_mrc_page(m, *one), 1);
        // The page reports the storage's own status, not the general failure code, because the
        // thrown status is passed on.
        EXPECT_EQ(write_mrc_page(m, *two), RST_E_IO);
        EXPECT_EQ(m->state(), RstWritePDFManager::STATE_FAILED);
        if (recovers) {
            // Must happen before release, which writes the closing objects and the table.
            storage.set_limit(INT32_MAX); // the disk frees up
        }
        const int status = RstWriteMultiPageManager::release(m);
        const std::string pdf = storage_bytes(storage);
        // Compares the bytes up to the end of page 1 alone. What follows differs from the full
        // document: part of page 2, then the closing objects if the storage takes them.
        EXPECT_EQ(pdf.substr(0, size_t(page1_end)), good.substr(0, size_t(page1_end)))
            << "page 1 as it was";
        if (recovers) {
            EXPECT_EQ(status, 1);
            // As if page 2 had not been started: its numbers, 16 and up, are outside the table.
            expect_sound_xref(pdf, 16);
            EXPECT_NE(pdf.find("/Kids [4 0 R ]\n/Count 1\n"), std::string::npos);
        } else {
            // With the storage still full nothing can be closed, so release returns the error and
            // no trailer is found.
            EXPECT_EQ(status, RST_E_IO);
            EXPECT_EQ(pdf.find("trailer"), std::string::npos);
        }
    }
}

} // namespace
