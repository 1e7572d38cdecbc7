// A PDF page as a canvas and as a private header: the canvas of raw images
// and of a masked colour, the page header's statuses, the chain of page
// headers, the document information, and the thumbnail reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"
#include "tests/support/files.h"
#include "tests/support/raster_rig.h"
#include "tests/support/temp_dir.h"

using namespace pdfread_test;
using Canvas = RstMRCCanvas;

namespace {

std::string image(const std::string& entries, const std::string& data) {
    return stream_body("/Type /XObject /Subtype /Image " + entries, data);
}

// A PDF written to a scratch file and opened as a named file storage.
struct PdfFile {
    // Members are destroyed in reverse order, so the storage goes before the directory that holds
    // its file. Keep dir declared first.
    kv::test::TempDir dir{"kvpdfcanvas"};
    BufferedFileInputStorage storage;

    explicit PdfFile(const std::string& pdf) {
        const std::string path = dir.file("in.pdf");
        kv::test::write_text(path, pdf);
        EXPECT_TRUE(storage.open(path));
    }
};

// Owns the header returned by private_header() and releases it through the base type. get() is
// null both for no header and for a header of another type. Do not copy it, since both copies
// would release the same pointer.
struct HeaderPtr {
    RstPrivateHeader* p = nullptr;
    ~HeaderPtr() { RstPrivateHeader::release(p); }
    RstReadPDFHeader* get() const { return dynamic_cast<RstReadPDFHeader*>(p); }
};

// Joins a reader's lines so that tests compare plain bytes, however many lines the reader gave.
std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& lines) {
    std::vector<uint8_t> v;
    for (const auto& l : lines) {
        v.insert(v.end(), l.begin(), l.end());
    }
    return v;
}

// Pages whose content draws /Im0 (object 5) over a 4 × 2 point page.
std::string page_with(const std::string& content, const std::string& im0,
                      const std::vector<std::string>& more = {},
                      const std::string& page_extra = "/MediaBox [0 0 4 2]") {
    // im0 becomes object 5 and the first entry of more becomes object 6, which the resources name
    // /Im1. Without more, that reference points at no object, which PDF treats as null, and the
    // content must not draw it.
    std::vector<std::string> objects{im0};
    objects.insert(objects.end(), more.begin(), more.end());
    return one_page_pdf(content, "<< /XObject << /Im0 5 0 R /Im1 6 0 R >> >>", objects, page_extra);
}

// One byte per pixel makes 8 bytes of data, which is why the tests pair these entries with
// std::string(8, 'x').
const std::string kGray8 = "/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray";

// Three pages, each drawing its own 2 × 1 gray image.
std::string three_pages() {
    // Object numbers follow the order of this list: 1 is the catalog, 2 the page tree, 3 to 5 the
    // pages, 6 the contents and 7 to 9 the images. Inserting a body means renumbering the
    // references.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
    for (int p = 0; p < 3; ++p) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2 1] /Contents 6 0 R "
                         "/Resources << /XObject << /Im0 " +
                         std::to_string(7 + p) + " 0 R >> >> >>");
    }
    // All three pages share this content stream. /Im0 is looked up in each page's own resources,
    // so page index p draws object 7 + p.
    bodies.push_back(stream_body("", "q 2 0 0 1 0 0 cm /Im0 Do Q"));
    for (int p = 0; p < 3; ++p) {
        bodies.push_back(image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                               std::string(2, char('a' + p))));
    }
    return classic_pdf(bodies, "", "%PDF-1.4");
}

} // namespace

TEST(ReadPdfCanvas, RawGrayAndRgbImagesBecomeCanvasObjectsOfTheirPixels) {
    const std::string gray = "\x01\x02\x03\x04\x05\x06\x07\x08";
    std::string rgb;
    // The 24 bytes run from 10 to 33 and are all different, so swapped channels, pixels or rows
    // would change the result.
    for (int i = 0; i < 4 * 2 * 3; ++i) {
        rgb += char(10 + i);
    }
    struct Case {
        std::string entries, data;
    } cases[] = {{kGray8, gray},
                 {"/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", rgb}};
    for (const Case& c : cases) {
        // The image of 4 by 2 samples covers 4 by 2 points, so the canvas has the same size
        // whether it is counted in points or in pixels.
        const std::string pdf = page_with("q 4 0 0 2 0 0 cm /Im0 Do Q", image(c.entries, c.data));
        PdfFile f(pdf);
        // A PDF in memory is read as the file is, through its storage.
        ByteArrayInputStorage memory(pdf.data(), int(pdf.size()));
        // The casts give both list entries one type, which the braced list needs. Each storage
        // gets a canvas of its own, so neither result leans on the other.
        for (InputStorage* storage :
             {static_cast<InputStorage*>(&f.storage), static_cast<InputStorage*>(&memory)}) {
            SCOPED_TRACE(storage == &memory ? "memory" : "file");
            std::unique_ptr<Canvas> canvas(RstReadPDFToMRCCanvas::create(storage, 1));
            ASSERT_NE(canvas, nullptr) << c.entries;
            EXPECT_EQ(canvas->width, 4);
            EXPECT_EQ(canvas->height, 2);
            ASSERT_EQ(canvas->objects.size(), 1u);
            auto* o = dynamic_cast<Canvas::UnmaskedImage*>(canvas->objects[0]);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->rectangle.left, 0);
            // Right and bottom are inclusive: 4 columns starting at 0 end at 3, and 2 rows end at
            // 1.
            EXPECT_EQ(o->rectangle.right, 3);
            EXPECT_EQ(o->rectangle.bottom, 1);
            RstNodePtr held(o->image());
            const auto bytes = joined(kv::test::drain_lines(held.get()));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.data) << c.entries;
        }
    }
}

TEST(ReadPdfCanvas, AMaskInAFillColourAndABackgroundKeepTheirUnionBox) {
    // The background fills the left half, the red mask the right half.
    const std::string mask = image("/Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 "
                                   "/Decode [1 0]",
                                   std::string("\x80\xC0", 2));
    // Each mask row is padded to a byte: 0x80 holds the bits 1 0 and 0xC0 the bits 1 1. With
    // /Decode [1 0] the ones are painted, so the upper row is red on the left only and the lower
    // row on both pixels.
    PdfFile f(page_with(
        "q 2 0 0 2 0 0 cm /Im0 Do Q q 1 0 0 rg 2 0 0 2 2 0 cm /Im1 Do Q",
        image("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x10\x20\x30\x40"),
        {mask}));
    std::unique_ptr<Canvas> canvas(RstReadPDFToMRCCanvas::create(&f.storage, 1));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->width, 4);
    EXPECT_EQ(canvas->height, 2);
    // Objects keep the order in which the page draws them, so the gray background comes first and
    // the mask after it.
    ASSERT_EQ(canvas->objects.size(), 2u);
    EXPECT_EQ(canvas->objects[0]->rectangle.left, 0);
    auto* color = dynamic_cast<Canvas::MaskedColor*>(canvas->objects[1]);
    ASSERT_NE(color, nullptr);
    // The mask is 2 columns wide and moved right by 2, so it takes columns 2 and 3; with the
    // background in columns 0 and 1 the canvas is 4 wide.
    EXPECT_EQ(color->rectangle.left, 2);
    EXPECT_EQ(color->rectangle.right, 3);
    EXPECT_EQ(color->color().samples.at(0), 255);
    EXPECT_EQ(color->color().samples.at(1), 0);
}

TEST(ReadPdfCanvas, ArgumentsAndASecondMakeAreRefused) {
    // The recorder stands before the first call, so that the reports of the refused calls reach
    // it.
    kv::test::StatusRecorder recorder;
    PdfFile f(page_with("q 4 0 0 2 0 0 cm /Im0 Do Q", image(kGray8, std::string(8, 'x'))));
    EXPECT_EQ(RstReadPDFToMRCCanvas::create(nullptr, 1), nullptr);
    EXPECT_TRUE(recorder.saw(-2, "RstReadPDFToMRCCanvas::create()"));
    // Pages count from 1 here. Page 0 is refused by both the outer create() and the one of the
    // implementation, each reporting under its own name.
    EXPECT_EQ(RstReadPDFToMRCCanvas::create(&f.storage, 0), nullptr);
    EXPECT_EQ(RstReadPDFToMRCCanvasImpl::create(&f.storage, 0), nullptr);
    EXPECT_TRUE(recorder.saw(-2, "RstReadPDFToMRCCanvasImpl::create()"));

    RstNodePtr maker(RstReadPDFToMRCCanvasImpl::create(&f.storage, 1));
    ASSERT_TRUE(maker);
    auto* impl = static_cast<RstReadPDFToMRCCanvasImpl*>(maker.get());
    // The canvas belongs to the caller, while the maker stays with its node pointer. A maker gives
    // one canvas only: the second make() returns null and reports status 0.
    std::unique_ptr<Canvas> first(impl->make());
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(impl->make(), nullptr);
    EXPECT_TRUE(recorder.saw(0, "RstReadPDFToMRCCanvasImpl::make()"));

    // A storage in memory is read through: a PDF cut after its header line
    // is a broken structure, and says so.
    recorder.clear();
    // The length 8 covers exactly the version header, so nothing follows in which a page or a
    // cross-reference could be found.
    ByteArrayInputStorage bytes("%PDF-1.4", 8);
    EXPECT_EQ(RstReadPDFToMRCCanvasImpl::create(&bytes, 1), nullptr);
    EXPECT_TRUE(recorder.saw(-13, "RstReadPDFToMRCCanvasImpl::initiate()"));
}

TEST(ReadPdfCanvas, PageFailuresAreReportedWithTheirStatuses) {
    kv::test::StatusRecorder recorder;
    // The statuses separate the kinds of failure: -206 for a page past the end, -50 for the Flate
    // image, -3 for a turned image or a page that draws none, and -13 for a file without a usable
    // structure.
    struct Case {
        const char* name;
        std::string pdf;
        int page;
        int status;
    } cases[] = {
        {"page 3 of 1", page_with("q 4 0 0 2 0 0 cm /Im0 Do Q", image(kGray8, std::string(8, 'x'))),
         3, -206},
        {"Flate image",
         page_with("q 4 0 0 2 0 0 cm /Im0 Do Q",
                   image(kGray8 + " /Filter /FlateDecode", std::string(8, 'x'))),
         1, -50},
        {"rotated", page_with("q 0 4 -2 0 4 0 cm /Im0 Do Q", image(kGray8, std::string(8, 'x'))), 1,
         -3},
        {"no image", page_with("", image(kGray8, std::string(8, 'x'))), 1, -3},
        {"broken", "%PDF-1.4\nnothing here\n", 1, -13},
    };
    for (const Case& c : cases) {
        // Clearing for each case makes last() speak of this case; otherwise a case that reported
        // nothing would be judged by the one before.
        recorder.clear();
        PdfFile f(c.pdf);
        std::unique_ptr<Canvas> canvas(RstReadPDFToMRCCanvas::create(&f.storage, c.page));
        EXPECT_EQ(canvas, nullptr) << c.name;
        EXPECT_EQ(recorder.last().first, c.status) << c.name;
    }
}

TEST(ReadPdfHeader, PageZeroChainsEveryPageAndTheDocumentInformation) {
    PdfFile f(three_pages() + "");
    HeaderPtr h{RstReadPDF::private_header(&f.storage, 0)};
    ASSERT_NE(h.get(), nullptr);
    RstReadPDFHeader* page = h.get();
    // The loop moves along next() and leaves page on whatever follows page 3, which has to be
    // null.
    for (int p = 1; p <= 3; ++p) {
        ASSERT_NE(page, nullptr) << p;
        EXPECT_EQ(page->page(), p);
        EXPECT_EQ(page->status(), 1);
        EXPECT_EQ(page->object_count(), 1);
        EXPECT_EQ(page->header().width, 2);
        EXPECT_EQ(page->header().height, 1);
        EXPECT_EQ(page->header().bits, 8);
        EXPECT_EQ(page->header().samples, 1);
        // document_info() returns a pointer, so this checks that the pages share one information
        // object and not merely equal contents.
        EXPECT_EQ(page->document_info(), h.get()->document_info());
        page = page->next();
    }
    EXPECT_EQ(page, nullptr);
    // The version is a number with two decimals folded in: 1.4 in the file's header becomes 140.
    EXPECT_EQ(h.get()->document_info()->version, 140);
    EXPECT_EQ(h.get()->document_info()->page_count, 3);

    // A single page asked for is not chained until next() is called.
    HeaderPtr second{RstReadPDF::private_header(&f.storage, 2)};
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(second.get()->page(), 2);
    ASSERT_NE(second.get()->next(), nullptr);
    // The chain only runs forward: asked for page 2, it goes on to 3 and ends there, and page 1 is
    // not part of it.
    EXPECT_EQ(second.get()->next()->page(), 3);
    EXPECT_EQ(second.get()->next()->next(), nullptr);
}

TEST(ReadPdfHeader, InformationTextsAreUtf8) {
    // The information dictionary is the sixth body and so object 6, as the trailer entry says. The
    // doubled backslashes leave octal escapes in the file for the PDF reader to resolve.
    const std::string pdf = classic_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 2] /Contents 4 0 R "
         "/Resources << /XObject << /Im0 5 0 R >> >> >>",
         stream_body("", "q 4 0 0 2 0 0 cm /Im0 Do Q"), image(kGray8, std::string(8, 'x')),
         "<< /Title <FEFF65E5672C> /Author (Scan) /Producer (\\200\\222\\240\\351) "
         "/ModDate (D:20260101) >>"},
        "/Info 6 0 R", "%PDF-1.7");
    PdfFile f(pdf);
    HeaderPtr h{RstReadPDF::private_header(&f.storage, 1)};
    ASSERT_NE(h.get(), nullptr);
    const RstPDFDocumentInfo* info = h.get()->document_info();
    EXPECT_EQ(info->version, 170);
    // The title starts with the byte order mark FE FF and is UTF-16BE: 65E5 becomes E6 97 A5 and
    // 672C becomes E6 9C AC.
    EXPECT_EQ(info->Title, "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(info->Author, "Scan");
    // Without a byte order mark the text is in PDFDocEncoding, not Latin-1: octal 200, 222 and 240
    // are the bullet, the trademark sign and the euro sign, and 351 is e with an acute accent.
    EXPECT_EQ(info->Producer, "\xE2\x80\xA2\xE2\x84\xA2\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(info->ModDate, "D:20260101");
    // An entry the dictionary lacks reads as an empty text.
    EXPECT_EQ(info->Subject, "");
}

TEST(ReadPdfHeader, StatusesOfPagesTheCanvasCannotTake) {
    // Three by two RGB pixels take 18 bytes.
    const std::string thumb = stream_body(
        "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", std::string(18, '\x40'));
    struct Case {
        const char* name;
        std::string pdf;
        int status;
        bool thumbnail;
    } cases[] = {
        {"Flate",
         page_with("q 4 0 0 2 0 0 cm /Im0 Do Q",
                   image(kGray8 + " /Filter /FlateDecode", std::string(8, 'x'))),
         -50, false},
        {"rotated", page_with("q 0 4 -2 0 4 0 cm /Im0 Do Q", image(kGray8, std::string(8, 'x'))),
         -3, false},
        {"mirrored", page_with("q -4 0 0 2 4 0 cm /Im0 Do Q", image(kGray8, std::string(8, 'x'))),
         -3, false},
        {"thumbnail alone",
         one_page_pdf("", "<< >>", {thumb}, "/MediaBox [0 0 612 792] /Thumb 5 0 R"), -3, true},
    };
    // Where the canvas gives null for such pages, the header is still made and carries the status,
    // so the thumbnail can be asked for even when the page image cannot be taken.
    for (const Case& c : cases) {
        PdfFile f(c.pdf);
        HeaderPtr h{RstReadPDF::private_header(&f.storage, 1)};
        ASSERT_NE(h.get(), nullptr) << c.name;
        EXPECT_EQ(h.get()->status(), c.status) << c.name;
        EXPECT_EQ(h.get()->has_thumbnail(), c.thumbnail) << c.name;
        if (c.thumbnail) {
            ASSERT_NE(h.get()->thumbnail_header(), nullptr);
            EXPECT_EQ(h.get()->thumbnail_header()->width, 3);
            // The thumbnail is not counted among the page's objects.
            EXPECT_EQ(h.get()->object_count(), 0);
        }
    }
}

TEST(ReadPdfHeader, RefusalsThatGiveNoHeader) {
    kv::test::StatusRecorder recorder;
    // Nesting beyond the graphics state stack and a Rotate that is no
    // quarter turn are reader failures of no finer kind.
    const std::string nested = "q q q q q q q q q q q q q q q q q q q q 4 0 0 2 0 0 cm /Im0 Do "
                               "Q Q Q Q Q Q Q Q Q Q Q Q Q Q Q Q Q Q Q Q";
    // Both pages fail while the reader is being set up, so no header is left to carry a status:
    // the result is null and the report has status 0.
    for (const auto& pdf :
         {page_with(nested, image(kGray8, std::string(8, 'x'))),
          page_with("q 4 0 0 2 0 0 cm /Im0 Do Q", image(kGray8, std::string(8, 'x')), {},
                    "/MediaBox [0 0 4 2] /Rotate 45")}) {
        recorder.clear();
        PdfFile f(pdf);
        EXPECT_EQ(RstReadPDF::private_header(&f.storage, 1), nullptr);
        EXPECT_TRUE(recorder.saw(0, "RstReadPDFToMRCCanvasImpl::initiate()"));
    }

    // The earlier reports must go first, since the check below wants an empty list. A null header
    // therefore does not always mean a failure; only the reports tell the two cases apart.
    recorder.clear();
    PdfFile not_pdf("%!PS-Adobe\n");
    EXPECT_EQ(RstReadPDF::private_header(&not_pdf.storage, 1), nullptr);
    EXPECT_TRUE(recorder.reports().empty()) << "a file of another format is no failure";

    PdfFile three(three_pages());
    // A page past the end gives no header at all, with the same -206 that the canvas reports.
    EXPECT_EQ(RstReadPDF::private_header(&three.storage, 5), nullptr);
    EXPECT_TRUE(recorder.saw(-206, "RstReadPDFHeader::initialize()"));

    EXPECT_EQ(RstReadPDF::private_header(nullptr, 1), nullptr);
    EXPECT_TRUE(recorder.saw(-2, "RstReadPDF::private_header()"));
    // Page 0 means the whole chain for private_header(), but the thumbnail reader needs one
    // definite page and refuses it.
    EXPECT_EQ(RstReadPDFThumbnailCode::create(&three.storage, 0), nullptr);
    EXPECT_TRUE(recorder.saw(-2, "RstReadPDFThumbnailCode::create()"));
}

TEST(ReadPdfThumbnail, TheCodedThumbnailIsReadFromTheFile) {
    std::string rgb;
    for (int i = 0; i < 18; ++i) {
        rgb += char(0x30 + i);
    }
    const std::string thumb =
        stream_body("/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", rgb);
    // This file holds the thumbnail stream as object 6, but its page has no /Thumb entry, so it
    // serves as the page without a thumbnail in the last check.
    PdfFile f(page_with("q 4 0 0 2 0 0 cm /Im0 Do Q", image(kGray8, std::string(8, 'x')), {thumb}));
    // page_with puts the image at 5 and the thumbnail at 6; point the page at it.
    PdfFile g(one_page_pdf("q 4 0 0 2 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                           {image(kGray8, std::string(8, 'x')), thumb},
                           "/MediaBox [0 0 4 2] /Thumb 6 0 R"));
    HeaderPtr h{RstReadPDF::private_header(&g.storage, 1)};
    ASSERT_NE(h.get(), nullptr);
    EXPECT_TRUE(h.get()->has_thumbnail());
    EXPECT_EQ(h.get()->object_count(), 1);
    RstRoot* reader = RstReadPDFThumbnailCode::create(&g.storage, 1);
    ASSERT_NE(reader, nullptr);
    const auto bytes = joined(kv::test::drain_lines(reader));
    // The reader is a plain pointer here and has to be ended by hand; the bytes were copied out
    // before.
    reader->end();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), rgb);
    EXPECT_EQ(RstReadPDFThumbnailCode::create(&f.storage, 1), nullptr) << "a page without one";
}
