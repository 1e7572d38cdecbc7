/*
 * Writes documents to a memory storage, saves them in a temporary directory and lets independent
 * tools read them back: qpdf for structure, poppler for page data, images and rendering, djpeg for
 * thumbnails. A test builds its pages and options as parallel lists or drives one writer by hand,
 * then runs check_structure before looking at the content. Lossless pages are compared bit for
 * bit, coded JPEG input byte for byte, and a scaled thumbnail by its size or mean colour. Tests
 * skip themselves where a tool is absent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/tests/write_pdf_linear_support.h"
#include "imaging/pdf/write_pdf.h"
#include "tests/support/files.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pdf_test;
using kv::test::PdfImageRow;

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body; inside a helper it would end the helper and let the test run on.
#define REQUIRE_PDF_TOOLS()                                                                        \
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm", "python3"}) {             \
        if (!kv::test::have_tool(tool)) {                                                          \
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";            \
        }                                                                                          \
    }

// Every file the tests make passes these.
void check_structure(const std::string& path, int pages) {
    // An empty string means that the checker found nothing to report. The page count is read by
    // poppler, so it does not rest on the writer's own figures.
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "");
    EXPECT_EQ(kv::test::pdf_info_field(path, "Pages"), std::to_string(pages));
}

std::string save(const kv::test::TempDir& dir, const std::string& name, MemoryOutputStorage& s) {
    std::string path = dir.file(name);
    std::string bytes = storage_bytes(s);
    kv::test::write_bytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return path;
}

TEST(WritePdfPeer, PageKindsReadBackByPopplerQpdfAndMuPDF) {
    REQUIRE_PDF_TOOLS();
    kv::test::TempDir dir("kvpdf");
    Page bilevel = bilevel_page(600, 450, false);
    Page reversed = bilevel_page(600, 450, true);
    // Page i is written with option i, so the two lists must keep the same length and order. The
    // pages mix colour, gray and both bilevel polarities with JPEG and uncoded storage.
    std::vector<Page> pages{rgb_page(600, 450), gray_page(400, 300), bilevel,
                            reversed,           rgb_page(300, 200),  gray_page(400, 300)};
    std::vector<RstWritePDFOption> options{
        RstWritePDFOption(4, 300, true, 75, 3, 0),  RstWritePDFOption(4, 200, true, 75, 3, 0),
        RstWritePDFOption(0, 300, true, 75, 3, 0),  RstWritePDFOption(0, 300, false, 75, 0, 0),
        RstWritePDFOption(0, 100, false, 75, 0, 0), RstWritePDFOption(4, 200, false, 90, 3, 90)};
    RstPDFInfo info;
    info.Creator = "ZT Pelvorant M5570 QD Scanner";
    MemoryOutputStorage storage;
    ASSERT_EQ(write_document(&storage, pages, options, &info), 1);
    std::string path = save(dir, "kinds.pdf", storage);

    check_structure(path, 6);
    EXPECT_EQ(kv::test::pdf_info_field(path, "Creator"),
              "RST3.7.2.1(with static runtime-lib)-kovl - ZT Pelvorant M5570 QD Scanner");
    // A size in points is pixels * 72 / resolution: 600 x 450 at 300 ppi gives 144 x 108.
    EXPECT_EQ(kv::test::pdf_info_field(path, "Page    1 size", "1"), "144 x 108 pts");
    EXPECT_EQ(kv::test::pdf_info_field(path, "Page    6 rot", "6"), "90");
    // At 72 dpi a point becomes one pixel. Page 5, 300 x 200 at 100 ppi, gives 216 x 144; page 6
    // is 144 x 108 before its rotation of 90 degrees and renders as 108 x 144.
    EXPECT_EQ(
        kv::test::pdf_render_check(
            path, 72, {{144, 108}, {144, 108}, {144, 108}, {144, 108}, {216, 144}, {108, 144}}),
        "");

    std::vector<PdfImageRow> rows = kv::test::pdf_image_list(path);
    // Three of the pages carry thumbnails, yet one row for each page is expected: the list holds
    // page images and no thumbnails.
    ASSERT_EQ(rows.size(), 6u);
    struct Expect {
        const char* color;
        int components, bits;
        const char* encoding;
        int ppi;
    } expect[] = {{"rgb", 3, 8, "jpeg", 300},   {"gray", 1, 8, "jpeg", 200},
                  {"gray", 1, 1, "image", 300}, {"gray", 1, 1, "image", 300},
                  {"rgb", 3, 8, "image", 100},  {"gray", 1, 8, "jpeg", 200}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, "image") << i;
        EXPECT_EQ(rows[i].color, expect[i].color) << i;
        EXPECT_EQ(rows[i].components, expect[i].components) << i;
        EXPECT_EQ(rows[i].bits, expect[i].bits) << i;
        EXPECT_EQ(rows[i].encoding, expect[i].encoding) << i;
        EXPECT_EQ(rows[i].x_ppi, expect[i].ppi) << i;
        EXPECT_EQ(rows[i].y_ppi, expect[i].ppi) << i;
    }

    // The bilevel pages come back bit for bit (PBM: 1 is black).
    kv::test::ToolResult r =
        kv::test::run_tool({"pdfimages", "-f", "3", "-l", "4", path, dir.file("bits")});
    ASSERT_TRUE(r.ok()) << r.err;
    for (const auto& [file, page] :
         {std::pair{"bits-000.pbm", &bilevel}, std::pair{"bits-001.pbm", &reversed}}) {
        std::vector<uint8_t> pbm = kv::test::read_bytes(dir.file(file));
        std::string head = "P4\n600 450\n";
        ASSERT_GE(pbm.size(), head.size() + page->pixels.size()) << file;
        ASSERT_EQ(std::string(pbm.begin(), pbm.begin() + long(head.size())), head);
        bool black_is_one = page->header.color_type->is_gray_reverse();
        size_t wrong = 0;
        for (size_t i = 0; i < page->pixels.size(); ++i) {
            // In a reversed page a set bit is already black, as in PBM; in the other kind it is
            // white and the byte has to be inverted. A row of 600 pixels fills exactly 75 bytes,
            // so no padding bits are involved.
            uint8_t expected = black_is_one ? page->pixels[i] : uint8_t(~page->pixels[i]);
            wrong += pbm[head.size() + i] != expected;
        }
        EXPECT_EQ(wrong, 0u) << file;
    }
}

TEST(WritePdfPeer, CodedJpegInputComesBackByteForByte) {
    REQUIRE_PDF_TOOLS();
    kv::test::TempDir dir("kvpdf");
    Page page = rgb_page(640, 480);
    std::string jpeg = jpeg_bytes(page, 85);
    ByteArrayInputStorage in(jpeg.data(), int(jpeg.size()));
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    RstHeader h(640, 480, 8, 3, rst_color_type_ycbcr(), RST_ENCODE_JPEG);
    // The quality of 75 differs from the 85 the input was coded with, so a page that was decoded
    // and coded again would not come back with the same bytes.
    RstWritePDFOption option(4, 160, true, 75, 3, 0);
    // The reader hands on the coded bytes instead of pixels, so the header has to describe the
    // JPEG itself: its size, three components, YCbCr and the JPEG encoding.
    RstWrite* w =
        RstWritePDF::create(RstReadCode::create(&in, h, int(jpeg.size()), false), m, &option);
    ASSERT_NE(w, nullptr);
    while (w->write() != 0) {
    }
    // The writer ends its page first, then the manager closes the document; the storage is read
    // after both.
    w->end();
    ASSERT_TRUE(m->close());
    RstWriteMultiPageManager::release(m);
    std::string path = save(dir, "coded.pdf", storage);
    check_structure(path, 1);
    EXPECT_EQ(kv::test::pdf_render_check(path, 160, {{640, 480}}), "");
    // With -all, pdfimages copies a JPEG stream out as it is stored, which makes the byte
    // comparison below meaningful.
    kv::test::ToolResult r = kv::test::run_tool({"pdfimages", "-all", path, dir.file("img")});
    ASSERT_TRUE(r.ok()) << r.err;
    std::vector<uint8_t> back = kv::test::read_bytes(dir.file("img-000.jpg"));
    EXPECT_EQ(std::string(back.begin(), back.end()), jpeg);
}

TEST(WritePdfPeer, GoldenPageAndItsThumbnail) {
    REQUIRE_PDF_TOOLS();
    kv::test::TempDir dir("kvpdf");
    std::string pdf = golden_document();
    std::string path = dir.file("golden.pdf");
    kv::test::write_bytes(path, std::vector<uint8_t>(pdf.begin(), pdf.end()));
    check_structure(path, 1);
    EXPECT_EQ(kv::test::pdf_render_check(path, 72, {{612, 792}}), "");
    // This check comes after the structure and rendering checks, so those still run where djpeg is
    // absent.
    if (!kv::test::have_tool("djpeg")) {
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    }
    // Object 8 is the thumbnail of the golden page. The raw form leaves the stream's filter in
    // place, so the output is the JPEG file that djpeg expects.
    kv::test::ToolResult raw =
        kv::test::run_tool({"qpdf", "--show-object=8", "--raw-stream-data", path});
    ASSERT_TRUE(raw.ok()) << raw.err;
    kv::test::ToolOptions feed;
    feed.stdin_data = raw.out;
    kv::test::ToolResult decoded = kv::test::run_tool({"djpeg", "-pnm"}, feed);
    ASSERT_TRUE(decoded.ok()) << decoded.err;
    // The page is 1700 x 2200 pixels; with the longer side brought to 105, the shorter becomes 105
    // * 1700 / 2200 = 81.1, cut to 81.
    EXPECT_EQ(decoded.out.substr(0, 10), "P6\n81 105\n");
}

// The bits of a bilevel page as pdfimages writes them (PBM: 1 is black) equal
// the page's; "" when they do.
std::string pbm_matches(const std::string& file, const Page& page) {
    std::vector<uint8_t> pbm = kv::test::read_bytes(file);
    std::string head = "P4\n" + std::to_string(page.header.width) + " " +
                       std::to_string(page.header.height) + "\n";
    // The length is tested first: a shorter file would make the iterator in the second half run
    // past its end.
    if (pbm.size() < head.size() + page.pixels.size() ||
        std::string(pbm.begin(), pbm.begin() + long(head.size())) != head) {
        return file + ": not a PBM of the page's size";
    }
    bool black_is_one = page.header.color_type->is_gray_reverse();
    size_t wrong = 0;
    for (size_t i = 0; i < page.pixels.size(); ++i) {
        uint8_t expected = black_is_one ? page.pixels[i] : uint8_t(~page.pixels[i]);
        // Whole bytes are compared, padding included. A 1001-pixel row takes 126 bytes, the last
        // with one pixel and 7 spare bits, and those must agree as well.
        wrong += pbm[head.size() + i] != expected;
    }
    return wrong ? file + ": " + std::to_string(wrong) + " bytes differ" : "";
}

TEST(WritePdfPeer, CcittPagesDecodeToTheirBits) {
    REQUIRE_PDF_TOOLS();
    kv::test::TempDir dir("kvpdf");
    // Both polarities, MR at 200 and 300 ppi (K 2 and K 4), and an odd width
    // whose rows end inside a byte. Sizes in points are whole, so that the
    // rendered sizes are exact.
    Page plain = bilevel_page(1000, 300, false);
    Page reversed = bilevel_page(1800, 200, true);
    Page odd = bilevel_page(1001, 286, false);
    std::vector<Page> pages{plain, reversed, plain, reversed, plain, odd};
    // Encode types 1, 2 and 3 are each used twice, and all of them must be listed as ccitt. The
    // odd page has 143 ppi because 1001 / 143 is 7 inches and 286 / 143 is 2, which gives 504 x
    // 144 points.
    std::vector<RstWritePDFOption> options{
        RstWritePDFOption(1, 200, true, 75, 3, 0),  RstWritePDFOption(2, 200, false, 75, 0, 0),
        RstWritePDFOption(2, 300, false, 75, 0, 0), RstWritePDFOption(3, 300, true, 75, 3, 0),
        RstWritePDFOption(3, 200, false, 75, 0, 0), RstWritePDFOption(3, 143, false, 75, 0, 0)};
    MemoryOutputStorage storage;
    ASSERT_EQ(write_document(&storage, pages, options), 1);
    std::string path = save(dir, "ccitt.pdf", storage);
    check_structure(path, int(pages.size()));
    EXPECT_EQ(kv::test::pdf_render_check(
                  path, 72, {{360, 108}, {648, 72}, {240, 72}, {432, 48}, {360, 108}, {504, 144}}),
              "");
    std::vector<PdfImageRow> rows = kv::test::pdf_image_list(path);
    ASSERT_EQ(rows.size(), pages.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].color, "gray") << i;
        EXPECT_EQ(rows[i].bits, 1) << i;
        EXPECT_EQ(rows[i].encoding, "ccitt") << i;
        EXPECT_EQ(rows[i].x_ppi, options[i].resolution) << i;
    }
    // Without -all the images are decoded and written as PBM, so the comparison covers what a
    // reader gets from the coded data.
    kv::test::ToolResult r = kv::test::run_tool({"pdfimages", path, dir.file("bits")});
    ASSERT_TRUE(r.ok()) << r.err;
    for (size_t i = 0; i < pages.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bits-%03zu.pbm", i);
        EXPECT_EQ(pbm_matches(dir.file(name), pages[i]), "") << "page " << i + 1;
    }
}

TEST(WritePdfPeer, ThumbnailsDecodeAtTheirSize) {
    REQUIRE_PDF_TOOLS();
    if (!kv::test::have_tool("djpeg")) {
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    }
    kv::test::TempDir dir("kvpdf");
    // pnm_head gives the expected kind and size: P6 for colour, P5 for gray, which bilevel pages
    // also become. The longer side is 105 and the other is rounded down: 1000 x 500 gives 52.5, so
    // 52, and 240 x 320 gives 78.75, so 78. A 60 x 30 page is enlarged to the same 105 x 52.
    // Rotation by 90 or 270 swaps the two sides, so the thumbnail is stored already turned.
    struct Case {
        const char* name;
        Page page;
        RstWritePDFOption option;
        const char* pnm_head;
    } cases[] = {
        {"RGB 1000 x 500", rgb_page(1000, 500), RstWritePDFOption(4, 200, true, 75, 3, 0),
         "P6\n105 52\n"},
        {"gray 500 x 1000", gray_page(500, 1000), RstWritePDFOption(0, 200, true, 75, 3, 0),
         "P5\n52 105\n"},
        {"bilevel 1000 x 500", bilevel_page(1000, 500, true),
         RstWritePDFOption(3, 200, true, 75, 3, 0), "P5\n105 52\n"},
        {"small 60 x 30, no reduction", rgb_page(60, 30), RstWritePDFOption(0, 100, true, 75, 1, 0),
         "P6\n105 52\n"},
        {"split without buffer", rgb_page(1000, 500), RstWritePDFOption(4, 200, true, 75, 0, 0),
         "P6\n105 52\n"},
        {"turned by 90", rgb_page(1000, 500), RstWritePDFOption(4, 200, true, 75, 3, 90),
         "P6\n52 105\n"},
        {"bilevel turned by 270", bilevel_page(1000, 500, false),
         RstWritePDFOption(0, 200, true, 75, 3, 270), "P5\n52 105\n"},
        // The palette is expanded before the thumbnail is scaled: an RGB thumbnail.
        {"palette 240 x 320", palette_page(240, 320), RstWritePDFOption(0, 200, true, 75, 3, 0),
         "P6\n78 105\n"},
    };
    for (const Case& c : cases) {
        MemoryOutputStorage storage;
        ASSERT_EQ(write_document(&storage, {c.page}, {c.option}), 1) << c.name;
        std::string path = save(dir, "thumb.pdf", storage);
        check_structure(path, 1);
        // The document has one page, and its page object is number 4. The thumbnail is looked up
        // through the reference found there, so the test does not depend on the number it was
        // given.
        kv::test::ToolResult page = kv::test::run_tool({"qpdf", "--show-object=4", path});
        ASSERT_TRUE(page.ok()) << page.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(page.out, m, std::regex("/Thumb (\\d+) 0 R")))
            << c.name << ": " << page.out;
        kv::test::ToolResult raw =
            kv::test::run_tool({"qpdf", "--show-object=" + m[1].str(), "--raw-stream-data", path});
        ASSERT_TRUE(raw.ok()) << raw.err;
        kv::test::ToolOptions feed;
        feed.stdin_data = raw.out;
        kv::test::ToolResult decoded = kv::test::run_tool({"djpeg", "-pnm"}, feed);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.err;
        EXPECT_EQ(decoded.out.substr(0, std::string(c.pnm_head).size()), c.pnm_head) << c.name;
        // djpeg reports damaged or truncated data on stderr, so a right header with a broken body
        // would still fail here.
        EXPECT_EQ(decoded.err, "") << c.name;
    }
}

// A palette page's thumbnail shows the palette's colours: the indexes are
// expanded through the entries before the thumbnail is scaled and coded, while
// the page image itself stays indexed.
TEST(WritePdfPeer, PalettePageThumbnailShowsTheEntries) {
    REQUIRE_PDF_TOOLS();
    if (!kv::test::have_tool("djpeg")) {
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    }
    kv::test::TempDir dir("kvpdf");
    const Page page = palette_page(240, 320);
    MemoryOutputStorage storage;
    ASSERT_EQ(write_document(&storage, {page}, {RstWritePDFOption(0, 200, true, 75, 3, 0)}), 1);
    std::string path = save(dir, "palette.pdf", storage);
    check_structure(path, 1);
    // The page image has to stay an 8-bit indexed one at full size; the expansion to RGB concerns
    // the thumbnail alone.
    std::vector<PdfImageRow> rows = kv::test::pdf_image_list(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].width, 240);
    EXPECT_EQ(rows[0].height, 320);
    EXPECT_EQ(rows[0].color, "index");
    EXPECT_EQ(rows[0].bits, 8);

    kv::test::ToolResult pageobj = kv::test::run_tool({"qpdf", "--show-object=4", path});
    ASSERT_TRUE(pageobj.ok()) << pageobj.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pageobj.out, m, std::regex("/Thumb (\\d+) 0 R"))) << pageobj.out;
    // Without the raw option qpdf prints the stream's dictionary, which is where the colour space
    // and size are read.
    kv::test::ToolResult thumb = kv::test::run_tool({"qpdf", "--show-object=" + m[1].str(), path});
    ASSERT_TRUE(thumb.ok()) << thumb.err;
    EXPECT_NE(thumb.out.find("/ColorSpace /DeviceRGB"), std::string::npos) << thumb.out;
    EXPECT_NE(thumb.out.find("/Width 78"), std::string::npos) << thumb.out;
    EXPECT_NE(thumb.out.find("/Height 105"), std::string::npos) << thumb.out;
    kv::test::ToolResult raw =
        kv::test::run_tool({"qpdf", "--show-object=" + m[1].str(), "--raw-stream-data", path});
    ASSERT_TRUE(raw.ok()) << raw.err;
    kv::test::ToolOptions feed;
    feed.stdin_data = raw.out;
    kv::test::ToolResult decoded = kv::test::run_tool({"djpeg", "-pnm"}, feed);
    ASSERT_TRUE(decoded.ok()) << decoded.err;
    const std::string head = "P6\n78 105\n255\n";
    ASSERT_EQ(decoded.out.substr(0, head.size()), head);
    // The 14-byte heading is followed by 78 * 105 * 3 = 24570 bytes; the exact size guarantees
    // that the sums below run over whole pixels.
    ASSERT_EQ(decoded.out.size(), head.size() + 78u * 105u * 3u);

    // Mean colour of the thumbnail against the mean of the expanded page:
    // indexes taken for gray levels would give R = G = B.
    const uint8_t* table = page.header.colormap->values();
    double want[3] = {0, 0, 0};
    for (uint8_t index : page.pixels) {
        for (int c = 0; c < 3; ++c) {
            // The colour table holds three bytes per entry, so index 5 finds its components at 15,
            // 16 and 17.
            want[c] += table[size_t(index) * 3 + c];
        }
    }
    double got[3] = {0, 0, 0};
    for (size_t i = head.size(); i < decoded.out.size(); ++i) {
        // The cast matters where char is signed: a byte of 200 would otherwise be added as -56.
        // The remainder by 3 picks the component, counted from the end of the heading.
        got[(i - head.size()) % 3] += uint8_t(decoded.out[i]);
    }
    for (int c = 0; c < 3; ++c) {
        // Scaling and JPEG coding change single pixels but hardly the mean, so the means are
        // compared, with 6 levels of tolerance.
        EXPECT_NEAR(got[c] / (78 * 105), want[c] / double(page.pixels.size()), 6.0)
            << "component " << c;
    }
}

TEST(WritePdfPeer, InfoTextsComeBackExactly) {
    REQUIRE_PDF_TOOLS();
    kv::test::TempDir dir("kvpdf");
    // "(", "\", CR, 日本, an emoji and U+0D05 (whose high byte is CR).
    const std::string text = "a(b\\c\rd\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE0\xB4\x85)";
    RstPDFInfo info;
    info.Creator = text;
    info.Title = text;
    // These characters are U+0A2A and U+285C. In UTF-16 their bytes include a line feed, an
    // opening parenthesis and a backslash, so escaping has to look at bytes and not at characters.
    info.Author = "\xE0\xA8\xAA and \xE2\xA1\x9C";
    MemoryOutputStorage storage;
    ASSERT_EQ(write_document(&storage, {gray_page(100, 100)},
                             {RstWritePDFOption(4, 100, false, 75, 3, 0)}, &info),
              1);
    std::string path = save(dir, "info.pdf", storage);
    check_structure(path, 1);
    EXPECT_EQ(kv::test::pdf_info_field(path, "Title"), text);
    EXPECT_EQ(kv::test::pdf_info_field(path, "Author"), info.Author);
    EXPECT_EQ(kv::test::pdf_info_field(path, "Creator"),
              std::string("RST3.7.2.1(with static runtime-lib)-kovl - ") + text);
    // The fixed date seen in the golden file, 14 March 2026, is a Saturday. The weekday is enough
    // here and leaves the rest of pdfinfo's date format open.
    EXPECT_EQ(kv::test::pdf_info_field(path, "CreationDate").substr(0, 4), "Sat ");
}

// The seconds since 1970 that poppler's ISO date ("2026-12-15T22:04:19+09",
// "...-03:30", "...Z") names; -1 when it is not one.
long long IsoMoment(const std::string& iso) {
    std::tm t{};
    char zone[16] = {};
    // All seven items must be read, the zone included, so a date without a zone is refused. %15s
    // leaves room for the closing NUL in the 16 characters of zone.
    if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d%15s", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, zone) != 7) {
        return -1;
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    long long offset = 0;
    int hh = 0, mm = 0;
    if (zone[0] == '+' || zone[0] == '-') {
        // One number is enough, because poppler leaves out zero minutes: "+09" sets hh and keeps
        // mm at 0.
        if (std::sscanf(zone + 1, "%d:%d", &hh, &mm) < 1) {
            return -1;
        }
        // The sign applies to the minutes too: "-03:30" gives -(10800 + 1800) = -12600.
        offset = (zone[0] == '-' ? -1 : 1) * (hh * 3600LL + mm * 60LL);
    } else if (std::string(zone) != "Z") {
        return -1;
    }
    // timegm takes the fields as UTC, so the offset has to come off again: 22:04:19+09 names
    // 13:04:19 UTC.
    return static_cast<long long>(timegm(&t)) - offset;
}

// Documents made on the local clock in zones east and west of UTC, read by
// poppler in UTC: both dates name the moment the document was made.
TEST(WritePdfPeer, DatesNameTheMomentInEveryZone) {
    REQUIRE_PDF_TOOLS();
    kv::test::TempDir dir("kvpdf");
    kv::test::ScopedEnv env;
    for (const char* zone : {"Asia/Tokyo", "UTC", "America/St_Johns", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        // Changing the variable is not enough by itself; tzset makes the C library take up the new
        // zone before the manager asks for the time.
        env.set("TZ", zone);
        ::tzset();
        MemoryOutputStorage storage;
        // The clock is not replaced here, so the dates cannot be known exactly. They must lie
        // between the seconds read before and after, both ends allowed, as a fast run may stay
        // within one second.
        const long long before = static_cast<long long>(std::time(nullptr));
        RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
        ASSERT_NE(m, nullptr);
        RstWritePDFOption option(0, 100, false, 75, 3, 0);
        ASSERT_TRUE(write_page(m, gray_page(16, 16), &option));
        ASSERT_EQ(RstWriteMultiPageManager::release(m), 1);
        const long long after = static_cast<long long>(std::time(nullptr));
        // The zone name contains a slash and cannot serve as a file name. Its first four letters
        // are the same for Tokyo and Kolkata, which does no harm because each file is read before
        // the next is saved.
        const std::string path = save(dir, std::string(zone).substr(0, 4) + ".pdf", storage);
        kv::test::ToolOptions utc;
        // The reader runs in another zone than the writer, so a date written without its offset
        // would come out hours away in the zones other than UTC.
        utc.env = {{"TZ", "UTC"}};
        kv::test::ToolResult info = kv::test::run_tool({"pdfinfo", "-isodates", path}, utc);
        ASSERT_TRUE(info.ok()) << info.err;
        for (const char* field : {"CreationDate:", "ModDate:"}) {
            const size_t at = info.out.find(field);
            ASSERT_NE(at, std::string::npos) << field << "\n" << info.out;
            std::string value = info.out.substr(at + std::strlen(field));
            // The label is followed by a varying run of blanks; these and the rest of the output
            // after the line end are cut off before parsing.
            value = value.substr(value.find_first_not_of(' '));
            value = value.substr(0, value.find('\n'));
            const long long moment = IsoMoment(value);
            EXPECT_GE(moment, before) << field << " " << value;
            EXPECT_LE(moment, after) << field << " " << value;
        }
    }
    env.unset("TZ");
    ::tzset();
}

TEST(WritePdfPeer, DocumentWithADroppedPageIsValid) {
    REQUIRE_PDF_TOOLS();
    kv::test::TempDir dir("kvpdf");
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFOption option(0, 100, false, 75, 0, 0);
    ASSERT_TRUE(write_page(m, gray_page(200, 100), &option));
    RstWrite* w = RstWritePDF::create(failing_reader(200, 100, 30), m, &option);
    ASSERT_NE(w, nullptr);
    // The error has to come out of write() itself; status_of turns it into a code that can be
    // compared.
    EXPECT_EQ(status_of([&] {
                  while (w->write() != 0) {
                  }
              }),
              RST_E_BROKEN);
    // end() is called after the failure too, and the same manager then takes another page, here a
    // JPEG one instead of an uncoded one.
    w->end();
    RstWritePDFOption jpeg(4, 100, false, 75, 3, 0);
    ASSERT_TRUE(write_page(m, rgb_page(300, 100), &jpeg)) << "a page after the failed one";
    ASSERT_TRUE(m->close());
    RstWriteMultiPageManager::release(m);
    std::string path = save(dir, "dropped.pdf", storage);
    // Three pages were begun and the middle one failed, so two remain. Rendering at their own 100
    // ppi gives back the pixel sizes and shows that the first and third were kept, in that order.
    check_structure(path, 2);
    EXPECT_EQ(kv::test::pdf_render_check(path, 100, {{200, 100}, {300, 100}}), "");
}

} // namespace
