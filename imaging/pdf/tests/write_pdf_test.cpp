/*
 * Drives the PDF page writer and its document manager from small synthetic pages and compares the
 * resulting bytes, status codes and manager states with fixed expectations. The usual path is a
 * page's reader handed to RstWritePDF::create(), write() repeated until it gives 0, end() on the
 * page and then close() on the manager. Refused pages, broken input and full storage are tested
 * for what they leave behind as well as for their status. Other tests call the thumbnail stages
 * directly. The clock is a setting shared by all managers, so tests that fix it put it back to
 * null afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/read_code.h"
#include "imaging/core/rle_convert.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/tests/write_pdf_linear_support.h"
#include "imaging/pdf/write_pdf.h"
#include "imaging/pdf/write_pdf_stages.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pdf_test;

// Gives each test a fresh manager over memory storage, with the clock fixed so that output does
// not depend on the time of the run. TearDown releases the manager before the clock is reset,
// since an ending manager may still have its closing objects to write.
struct WriterFixture : ::testing::Test {
    void SetUp() override {
        RstWritePDFManager::set_clock(&fixed_time);
        manager = RstWritePDFManager::create(&storage, nullptr, false);
    }
    void TearDown() override {
        RstWriteMultiPageManager::release(manager);
        RstWritePDFManager::set_clock(nullptr);
    }
    // The status of creating a writer over `page` (1 when it was made).
    int create_status(const Page& page, const RstWritePDFOption* option) {
        // The reader stays owned here until create() succeeds, because a refused create() leaves
        // its input with the caller. After success the writer's chain owns it, so it is released
        // here and ended through w->end(). Doing both would end it twice.
        RstNodePtr reader(page.reader());
        return status_of([&] {
            RstWrite* w = RstWritePDF::create(reader.get(), manager, option);
            if (w) {
                reader.release();
                w->end();
            }
        });
    }
    MemoryOutputStorage storage;
    RstWritePDFManager* manager = nullptr;
};

// Changes the header alone and leaves the pixels as they were. That is enough for refusal tests,
// where create() judges the page by its header before reading rows.
Page with_header(Page page, int bits, int samples, int form) {
    page.header.bits = bits;
    page.header.samples = samples;
    page.header.encoding_form = form;
    return page;
}

// Each refusal has to come before the manager is touched: the storage size and the state are
// compared after every case, and another page is then written to the same document. The expected
// status also pins the order of the checks, for example resolution 0 is refused as RST_E_INVALID
// before the side checks divide by it.
TEST_F(WriterFixture, RefusalsLeaveTheDocumentUntouched) {
    RstWritePDFOption jpeg300(4, 300, false, 75, 0, 0);
    RstWritePDFOption raw300(0, 300, false, 75, 0, 0);
    Page rgb = rgb_page(100, 100);
    Page bilevel = bilevel_page(100, 100, false);
    Page wide = gray_page(32768, 1);
    // At 300 ppi a height of 1 would be refused for being too small. With 300 in the header the
    // height passes and the width, one above the limit of 32767, is what causes the refusal.
    wide.header.height = 300;
    Page deep = with_header(gray_page(100, 100), 16, 1, 0);
    Page rle = with_header(bilevel_page(100, 100, false), 1, 1, RST_ENCODE_RLE_BILEVEL);
    RstWritePDFOption zero(4, 0, false, 75, 0, 0);
    RstWritePDFOption tilted(4, 300, false, 75, 0, 45);
    RstWritePDFOption mmr(3, 300, false, 75, 0, 0);
    RstWritePDFOption lzw(11, 300, false, 75, 0, 0);
    Page indexed = gray_page(100, 100);
    // A colormap bars 8-bit raw pages from JPEG, because coding the indexes as if they were gray
    // levels would lose the colours.
    indexed.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
    Page bilevel_map = bilevel;
    // A one-bit page with a colormap no longer counts as plain bilevel, so without an encoding it
    // fails the colour check with RST_E_HEADER.
    bilevel_map.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    struct Case {
        const char* name;
        const Page* page;
        const RstWritePDFOption* option;
        int status;
    } cases[] = {
        {"10 x 10 at 300 ppi", nullptr, &jpeg300, RST_E_HEADER},
        {"width 32768", &wide, &raw300, RST_E_HEADER},
        {"16-bit samples", &deep, &raw300, RST_E_HEADER},
        {"resolution 0", &rgb, &zero, RST_E_INVALID},
        {"rotation 45", &rgb, &tilted, RST_E_INVALID},
        {"run-length lines without option", &rle, nullptr, RST_E_INVALID},
        {"run-length lines as JPEG", &rle, &jpeg300, RST_E_HEADER},
        // The CCITT encoders take reversed gray only (1 = black).
        {"gray run-length lines as MMR", &rle, &mmr, RST_E_HEADER},
        {"raw LZW", &rgb, &lzw, RST_E_INVALID},
        {"indexed JPEG", &indexed, &jpeg300, RST_E_INVALID},
        {"bilevel with a colormap uncompressed", &bilevel_map, &raw300, RST_E_HEADER},
    };
    // Ten pixels at 300 ppi are 10 * 100 / 300 = 3 hundredths of an inch in whole numbers, below
    // the minimum of 4.
    Page tiny = rgb_page(10, 10);
    cases[0].page = &tiny;
    // A first good page gives the document a size and a state of STATE_PAGE_ENDED that a faulty
    // refusal could disturb.
    ASSERT_TRUE(write_page(manager, gray_page(100, 100), &raw300));
    int size = storage.size();
    for (const Case& c : cases) {
        EXPECT_EQ(create_status(*c.page, c.option), c.status) << c.name;
        EXPECT_EQ(storage.size(), size) << c.name;
        EXPECT_EQ(manager->state(), RstWritePDFManager::STATE_PAGE_ENDED) << c.name;
    }
    // A missing input or manager is reported as RST_E_INVALID. In the second call the reader
    // remains owned by this test.
    EXPECT_EQ(status_of([&] { RstWritePDF::create(nullptr, manager, &raw300); }), RST_E_INVALID);
    RstNodePtr reader(rgb.reader());
    EXPECT_EQ(status_of([&] { RstWritePDF::create(reader.get(), nullptr, &raw300); }),
              RST_E_INVALID);
    ASSERT_TRUE(write_page(manager, rgb, &jpeg300)) << "the document goes on";
    EXPECT_TRUE(manager->close());
    EXPECT_EQ(manager->pages(), 2);
}

// Looks for fragments of the finished file, so the cases depend on exact spacing and object
// numbers. Object 9 holds the length of the image stream: 200 * 100 * 3 = 60000 bytes for RGB, and
// 200 / 8 * 100 = 2500 for bilevel, which shows that rows are not padded to four bytes. The MR
// cases show that /K follows the resolution, 2 at 200 ppi and 4 at 300 ppi.
TEST_F(WriterFixture, PageKinds) {
    struct Case {
        const char* name;
        Page page;
        RstWritePDFOption option;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"RGB as JPEG",
         rgb_page(200, 100),
         RstWritePDFOption(4, 100, false, 75, 3, 0),
         {"/Width 200 /Height 100 /BitsPerComponent 8 ", "/Filter /DCTDecode\n",
          "/ColorSpace /DeviceRGB\n"},
         {"/BlackIs1"}},
        {"gray as JPEG",
         gray_page(200, 100),
         RstWritePDFOption(4, 100, false, 75, 3, 0),
         {"/Filter /DCTDecode\n", "/ColorSpace /DeviceGray\n"},
         {}},
        {"RGB uncompressed",
         rgb_page(200, 100),
         RstWritePDFOption(0, 100, false, 75, 3, 0),
         {"/Length 9 0 R\n/ColorSpace /DeviceRGB\n", "9 0 obj\n60000\nendobj"},
         {"/Filter"}},
        {"reversed bilevel uncompressed",
         bilevel_page(200, 100, true),
         RstWritePDFOption(0, 100, false, 75, 3, 0),
         {"/BitsPerComponent 1 ", "/ColorSpace /DeviceGray\n", "9 0 obj\n2500\nendobj"},
         {"/BlackIs1", "/Filter"}},
        {"bilevel as MMR",
         bilevel_page(2480, 100, false),
         RstWritePDFOption(3, 300, false, 75, 0, 0),
         {"/Filter /CCITTFaxDecode /DecodeParms <<\n/K -1 /Columns 2480>>\n",
          "/ColorSpace /DeviceGray\n"},
         {"/BlackIs1"}},
        {"reversed bilevel as MH",
         bilevel_page(1728, 100, true),
         RstWritePDFOption(1, 200, false, 75, 0, 0),
         {"/DecodeParms <<\n/K 0\n/Columns 1728>>\n"},
         {"/BlackIs1"}},
        {"bilevel as MR at 200 ppi",
         bilevel_page(1728, 100, false),
         RstWritePDFOption(2, 200, false, 75, 0, 0),
         {"/K 2 /Columns 1728>>\n"},
         {}},
        {"bilevel as MR at 300 ppi",
         bilevel_page(1728, 100, false),
         RstWritePDFOption(2, 300, false, 75, 0, 0),
         {"/K 4 /Columns 1728>>\n"},
         {}},
        {"rotated",
         gray_page(200, 100),
         RstWritePDFOption(0, 100, false, 75, 3, 270),
         {"/Rotate 270\n"},
         {}},
    };
    for (Case& c : cases) {
        // Every case gets a storage of its own, so a fragment left by an earlier page cannot
        // satisfy or spoil the search.
        MemoryOutputStorage out;
        ASSERT_EQ(write_document(&out, {c.page}, {c.option}), 1) << c.name;
        std::string pdf = storage_bytes(out);
        for (const std::string& s : c.present) {
            EXPECT_NE(pdf.find(s), std::string::npos) << c.name << ": " << s;
        }
        for (const std::string& s : c.absent) {
            EXPECT_EQ(pdf.find(s), std::string::npos) << c.name << ": " << s;
        }
    }
}

TEST_F(WriterFixture, RunLengthLinesCodeLikeTheirPackedBits) {
    // Run-length input takes the encoder in front of the page writer; its
    // stream is the one the packed page gives.
    Page page = bilevel_page(1000, 120, true);
    std::string streams[2];
    for (int run_length = 0; run_length < 2; ++run_length) {
        MemoryOutputStorage out;
        RstWritePDFManager* m = RstWritePDFManager::create(&out, nullptr, false);
        // Each pass takes a new reader, as the chain built over it owns it and ends it with
        // w->end().
        RstRoot* input = page.reader();
        if (run_length) {
            input = RstEncodeRLE::create(input);
            ASSERT_NE(input, nullptr);
        }
        RstWritePDFOption option(3, 200, false, 75, 0, 0);
        RstWrite* w = RstWritePDF::create(input, m, &option);
        ASSERT_NE(w, nullptr);
        while (w->write() != 0) {
        }
        w->end();
        ASSERT_TRUE(m->close());
        RstWriteMultiPageManager::release(m);
        std::string pdf = storage_bytes(out);
        // The search starts at the image dictionary so that the page's content stream is skipped.
        // The 7 is the length of "stream\n", which puts the position on the first image byte.
        size_t at = pdf.find("stream\n", pdf.find("/Subtype /Image")) + 7;
        streams[run_length] = pdf.substr(at, pdf.find("endstream", at) - at);
    }
    // Two empty streams would also be equal, so a minimum size is asked for first.
    EXPECT_GT(streams[0].size(), 10u);
    EXPECT_EQ(streams[0], streams[1]);
}

// A raw reversed page has 1 as black while DeviceGray has 0 as black, so the stored bytes must be
// the complement: 0xF0 is stored as 0x0F. The width of 64 fills whole bytes, which leaves no
// unused bits at a row's end to upset the comparison.
TEST_F(WriterFixture, ReversedBilevelIsStoredWithZeroAsBlack) {
    Page page = bilevel_page(64, 8, true);
    MemoryOutputStorage out;
    ASSERT_EQ(write_document(&out, {page}, {RstWritePDFOption(0, 100, false, 75, 0, 0)}), 1);
    std::string pdf = storage_bytes(out);
    size_t at = pdf.find("stream\n", pdf.find("/Subtype /Image")) + 7;
    for (size_t i = 0; i < page.pixels.size(); ++i) {
        EXPECT_EQ(uint8_t(pdf[at + i]), uint8_t(~page.pixels[i])) << i;
    }
}

TEST_F(WriterFixture, CodedInputIsCopiedAndGetsNoThumbnail) {
    Page page = rgb_page(160, 120);
    std::string jpeg = jpeg_bytes(page, 80);
    ByteArrayInputStorage in(jpeg.data(), int(jpeg.size()));
    RstHeader h(160, 120, 8, 3, rst_color_type_ycbcr(), RST_ENCODE_JPEG);
    RstRoot* reader = RstReadCode::create(&in, h, int(jpeg.size()), false);
    // The option asks for a thumbnail, yet none is made: one is built from raw samples, and a
    // coded input is passed on without being decoded. The JPEG must therefore turn up in the file
    // byte for byte.
    RstWritePDFOption option(4, 100, true, 75, 3, 0);
    RstWrite* w = RstWritePDF::create(reader, manager, &option);
    ASSERT_NE(w, nullptr);
    while (w->write() != 0) {
    }
    w->end();
    ASSERT_TRUE(manager->close());
    std::string pdf = storage_bytes(storage);
    EXPECT_NE(pdf.find("stream\n" + jpeg + "\nendstream\n"), std::string::npos);
    EXPECT_EQ(pdf.find("/Thumb"), std::string::npos);
    // A coded input that is not what the option asks for is refused.
    ByteArrayInputStorage again(jpeg.data(), int(jpeg.size()));
    // The manager is already closed, which does not matter because the mismatch is found from the
    // header and the option before the manager is used. The input form is JPEG and the option asks
    // for no encoding, so no permitted combination fits.
    RstNodePtr coded(RstReadCode::create(&again, h, int(jpeg.size()), false));
    RstWritePDFOption raw(0, 100, false, 75, 0, 0);
    EXPECT_EQ(status_of([&] { RstWritePDF::create(coded.get(), manager, &raw); }), RST_E_INVALID);
}

// The second page fails while its rows are being read, after its objects have been started in the
// document. The error must reach the caller with its own code, and close() must still give a
// readable document of the first page.
TEST_F(WriterFixture, BrokenInputDropsThePageAndKeepsTheEarlierOnes) {
    RstWritePDFOption option(0, 100, false, 75, 0, 0);
    ASSERT_TRUE(write_page(manager, gray_page(100, 100), &option));
    int size_after_first = storage.size();
    RstWrite* w = RstWritePDF::create(failing_reader(100, 100, 40), manager, &option);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(status_of([&] {
                  while (w->write() != 0) {
                  }
              }),
              RST_E_BROKEN);
    // end() is needed after a failed write too, as it is the step that makes the manager drop the
    // page.
    w->end();
    EXPECT_EQ(manager->state(), RstWritePDFManager::STATE_FAILED);
    EXPECT_TRUE(manager->close());
    EXPECT_EQ(manager->pages(), 1);
    std::string pdf = storage_bytes(storage);
    // The file is longer than after the first page since closing adds the ending. The page tree
    // lists one kid, and /Size 10 covers objects 0 to 9, so the dropped page's object numbers are
    // not counted.
    EXPECT_GT(int(pdf.size()), size_after_first);
    EXPECT_NE(pdf.find("/Kids [4 0 R ]\n/Count 1\n"), std::string::npos);
    EXPECT_NE(pdf.find("trailer\n<<\n/Size 10 "), std::string::npos);
}

// Writes the document once without a limit to learn its length and layout, then repeats it with
// storages that run full at chosen offsets. Wherever the space ends, the result has to be
// RST_E_IO. The first page is a JPEG with a thumbnail and the second is uncompressed, so both
// kinds of inner writer meet the limit.
TEST(WritePdfStorage, FullStorageAtEveryStageGivesIoFailure) {
    Page page = rgb_page(120, 90);
    std::vector<Page> pages{page, gray_page(80, 80)};
    std::vector<RstWritePDFOption> options{RstWritePDFOption(4, 100, true, 75, 3, 0),
                                           RstWritePDFOption(0, 100, false, 75, 3, 0)};
    MemoryOutputStorage whole;
    ASSERT_EQ(write_document(&whole, pages, options), 1);
    std::string pdf = storage_bytes(whole);
    const int full = int(pdf.size());
    // The low limits fall at the very start of the document, 0 being a storage that takes nothing.
    std::vector<int> limits{0, 5, 15, 100, 300};
    for (int n = 400; n < full; n += 997) {
        limits.push_back(n); // inside the images
    }
    // These offsets lie at the start of the closing structures and within the last bytes, where a
    // lost final write is easiest to miss: at full - 1 a single byte is lacking.
    size_t trailer = pdf.find("trailer");
    for (int n :
         {int(pdf.find("1 0 obj\n")), int(pdf.find("xref")), int(trailer), full - 8, full - 1}) {
        limits.push_back(n);
    }
    for (int n : limits) {
        FullStorage storage(n);
        EXPECT_EQ(write_document(&storage, pages, options), RST_E_IO) << "limit " << n;
    }
    // A storage of exactly the needed size must succeed and give the same bytes, which shows that
    // the limits above fail for lack of space and not through the limited storage itself.
    FullStorage enough(full);
    EXPECT_EQ(write_document(&enough, pages, options), 1);
    EXPECT_EQ(storage_bytes(enough), pdf);
}

// A file storage of no buffer of its own: every page writer buffers over it
// while the document writes the page's objects straight to it.
TEST(WritePdfStorage, AnUnbufferedFileGetsTheSameDocument) {
    std::vector<Page> pages{rgb_page(300, 200), bilevel_page(300, 200, false), gray_page(80, 80),
                            rgb_page(120, 90)};
    std::vector<RstWritePDFOption> options{
        RstWritePDFOption(4, 100, true, 75, 3, 0), RstWritePDFOption(3, 100, false, 75, 0, 0),
        RstWritePDFOption(0, 100, false, 75, 3, 0), RstWritePDFOption(0, 100, false, 75, 0, 90)};
    MemoryOutputStorage memory;
    ASSERT_EQ(write_document(&memory, pages, options), 1);
    kv::test::TempDir dir("kvpdfile");
    const std::string path = dir.file("unbuffered.pdf");
    {
        // The inner block ends the file object before the path is read back, so the comparison
        // sees all that was written.
        FileOutputStorage file(path);
        ASSERT_EQ(write_document(&file, pages, options), 1);
    }
    EXPECT_EQ(kv::test::read_text(path), storage_bytes(memory));
}

// The longer side becomes 105 and the other follows in proportion, rounded down: 1700 x 2200 gives
// 1700 * 105 / 2200 = 81. The factor is a whole-number reduction done beforehand; 20 leaves 85 x
// 110, still enough for 81 x 105. At 21000 x 10 the short side would round to 0 and is held at 1.
// A small page such as 50 x 40 is enlarged to 105 x 84 with factor 1.
TEST(WritePdfStages, ThumbnailPlans) {
    struct Case {
        uint32_t w, h, tw, th, factor;
    } cases[] = {
        {1700, 2200, 81, 105, 20}, {1000, 500, 105, 52, 4}, {105, 105, 105, 105, 1},
        {50, 40, 105, 84, 1},      {21000, 10, 105, 1, 1},  {10, 21000, 1, 105, 10},
        {2480, 3508, 74, 105, 33},
    };
    for (const Case& c : cases) {
        RstPDFThumbnailPlan p = rst_pdf_thumbnail_plan(c.w, c.h);
        EXPECT_EQ(p.width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.th) << c.w << "x" << c.h;
        EXPECT_EQ(p.factor, c.factor) << c.w << "x" << c.h;
        // With factor 1 nothing is reduced beforehand, and an enlarged page would fail these
        // comparisons, as 50 is less than 105.
        if (p.factor > 1) {
            // The reduction never takes a side below the thumbnail's.
            EXPECT_GE(c.w / p.factor, p.width);
            EXPECT_GE(c.h / p.factor, p.height);
        }
    }
}

// Whatever the indexes are labelled, the thumbnail of a palette page is made
// of the entries: three components code as colour, one as gray.
TEST(WritePdfStages, PaletteThumbnailsAreMadeOfTheEntries) {
    struct Case {
        const char* name;
        const RstColorType* label;
        int components;
    } cases[] = {
        {"gray label, RGB entries", rst_color_type_gray(), 3},
        {"reversed gray label, RGB entries", rst_color_type_gray_reverse(), 3},
        {"RGB label, RGB entries", rst_color_type_rgb(), 3},
        {"gray label, gray entries", rst_color_type_gray(), 1},
        {"reversed gray label, gray entries", rst_color_type_gray_reverse(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page = palette_page(240, 320);
        // The header's colour type labels the indexes. Changing it while the palette stays the
        // same shows that the label has no say in the number of components.
        page.header.color_type = c.label;
        if (c.components == 1) {
            std::vector<uint8_t> levels(256);
            for (int i = 0; i < 256; ++i) {
                // A falling ramp makes index and gray level differ, so the palette is not an
                // identity mapping.
                levels[size_t(i)] = uint8_t(255 - i);
            }
            page.header.colormap =
                RstCountedPtr<RstColormap>(new RstColormap(8, 1, 256, levels.data()));
        }
        RstNodePtr thumbnail;
        // make_thumbnail() takes over the reader in success and failure alike, so nothing is kept
        // here but the returned encoder, whose chain includes that reader.
        EXPECT_EQ(
            status_of([&] { thumbnail.reset(RstWritePDF::make_thumbnail(page.reader(), 0)); }), 1);
        ASSERT_TRUE(thumbnail);
        RstHeader h(*thumbnail.get());
        // From 240 x 320 the height becomes 105 and the width 240 * 105 / 320 = 78.75, cut to 78.
        EXPECT_EQ(h.width, 78);
        EXPECT_EQ(h.height, 105);
        EXPECT_EQ(h.samples, c.components);
        EXPECT_FALSE(h.has_colormap());
        EXPECT_EQ(h.encoding_form, RST_ENCODE_JPEG);
    }
}

TEST(WritePdfStages, MakeThumbnailRefusals) {
    EXPECT_EQ(status_of([] { RstWritePDF::make_thumbnail(nullptr, 0); }), RST_E_INVALID);
    Page page = rgb_page(30, 30);
    // The reader passed in is ended by make_thumbnail() although the call is refused, so it needs
    // no owner here.
    EXPECT_EQ(status_of([&] { RstWritePDF::make_thumbnail(page.reader(), 45); }), RST_E_INVALID);
}

} // namespace

namespace {

using namespace pdf_test;

// Deletes a manager that was not closed, over a storage too small for the ending. A destructor
// must not let an exception out, so the failure can be seen in the recorded status alone.
TEST(WritePdfEnding, FailureWhileTheManagerGoesIsRecordedNotThrown) {
    RstWritePDFManager::set_clock(&fixed_time);
    MemoryOutputStorage whole;
    ASSERT_EQ(
        write_document(&whole, {gray_page(100, 100)}, {RstWritePDFOption(0, 100, false, 75, 0, 0)}),
        1);
    // Object 1 is written after the page. A limit of 10 bytes beyond its start lets the page
    // succeed and makes the ending fail; the page and options must match those used to measure the
    // offset.
    const int trailer_at = int(storage_bytes(whole).find("1 0 obj\n"));
    FullStorage storage(trailer_at + 10);
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFOption option(0, 100, false, 75, 0, 0);
    ASSERT_TRUE(write_page(m, gray_page(100, 100), &option));
    // Clears the recorded status so that the RST_E_IO found afterwards can have come from the
    // deletion alone.
    rst_record_status(RST_OK);
    EXPECT_NO_THROW(delete m);
    EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
    RstWritePDFManager::set_clock(nullptr);
}

TEST(WritePdfEnding, CodedBilevelInputIsRelabelledGray) {
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    // Plain filler instead of real codes: the writer passes coded data through without decoding
    // it, and a repeated byte is easy to find again.
    const std::string coded(300, '\x55');
    ByteArrayInputStorage in(coded.data(), int(coded.size()));
    RstHeader h(2480, 3508, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_MMR);
    RstWritePDFOption option(3, 300, true, 75, 3, 0);
    RstWrite* w =
        RstWritePDF::create(RstReadCode::create(&in, h, int(coded.size()), false), m, &option);
    ASSERT_NE(w, nullptr);
    while (w->write() != 0) {
    }
    w->end();
    ASSERT_TRUE(m->close());
    RstWriteMultiPageManager::release(m);
    std::string pdf = storage_bytes(storage);
    EXPECT_NE(pdf.find("/MediaBox [0 0 595.20 841.92]\n>>"), std::string::npos);
    EXPECT_NE(pdf.find("q 595.20 0 0 841.92 0.00 0.00 cm /Imb Do Q"), std::string::npos);
    EXPECT_NE(pdf.find("/Filter /CCITTFaxDecode /DecodeParms <<\n/K -1 /Columns 2480>>\n"
                       "/ColorSpace /DeviceGray\n"),
              std::string::npos);
    EXPECT_EQ(pdf.find("/BlackIs1"), std::string::npos);
    EXPECT_NE(pdf.find("stream\n" + coded + "\nendstream"), std::string::npos);
}

} // namespace
