// The lower modules on their own: temporary files, the maker's resumable
// steps, the signer's date, the rectangle conversion and the encryptor's
// parameters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "imaging/pdf/formatlib/fmtlib_pdf_disk.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_maker.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_signer.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

// Exercises the modules below the document interface directly: temporary files, the maker's output
// steps, the signing date and the signature rectangle. Disk and Maker own one handle each, set it
// up in the constructor and release it in the destructor, so that a test that stops early still
// cleans up. The disk tests name a file first and then write, read or open it through the handle.
// The maker tests call single steps that append to a buffer the test owns, and read the text from
// there.
struct Disk {
    FMTLIBPdfDiskParam* d = nullptr;
    Disk() { EXPECT_EQ(FmtLibPdfDiskInit(&d), 0); }
    ~Disk() {
        // The delete goes through the handle, so it has to come before FmtLibPdfDiskEnd finishes
        // with it.
        if (d->status >= 2) {
            FmtLibPdfDiskDelete(d);
        }
        FmtLibPdfDiskEnd(d);
    }
};

TEST(Disk, WriteThenReadInPieces) {
    kv::test::TempDir dir("kvdisk");
    Disk disk;
    ASSERT_EQ(FmtLibPdfDiskSetParam(disk.d, 12, dir.path().c_str(), "fmtl_pdf_makerxref.tmp"), 0);
    EXPECT_EQ(std::string(FmtLibPdfDiskGetFilePath(disk.d)),
              dir.path() + "/12fmtl_pdf_makerxref.tmp");
    const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(FmtLibPdfDiskWrite(disk.d, ten, 10), 0);
    int32_t size = 0;
    ASSERT_EQ(FmtLibPdfDiskGetSize(disk.d, &size), 0);
    EXPECT_EQ(size, 10);
    uint8_t buf[4];
    std::vector<int> reads;
    // Reading begins at the first byte although the file was just written. Ten bytes in pieces of
    // four give 4, 4, 2 and then 0 at the end. The short third read fills only the first two
    // places, hence the 8 and 9 checked below, and the fourth leaves them alone.
    for (int i = 0; i < 4; ++i) {
        reads.push_back(FmtLibPdfDiskRead(disk.d, buf, 4));
    }
    EXPECT_EQ(reads, (std::vector<int>{4, 4, 2, 0}));
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(buf[1], 9);
    // Private to the user, whatever the umask.
    struct stat st {};
    ASSERT_EQ(::stat(FmtLibPdfDiskGetFilePath(disk.d), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Closing and writing again starts the file afresh.
    ASSERT_EQ(FmtLibPdfDiskClose(disk.d), 0);
    ASSERT_EQ(FmtLibPdfDiskWrite(disk.d, ten, 3), 0);
    // Puts a 9 over byte 1 of {0, 1, 2}. The plain write that follows still goes to the end and
    // not to byte 2, so the file ends as {0, 9, 2, 0}.
    ASSERT_EQ(FmtLibPdfDiskSeekWrite(disk.d, 1, SEEK_SET, ten + 9, 1), 0);
    ASSERT_EQ(FmtLibPdfDiskWrite(disk.d, ten, 1), 0);
    ASSERT_EQ(FmtLibPdfDiskClose(disk.d), 0);
    EXPECT_EQ(kv::test::read_bytes(FmtLibPdfDiskGetFilePath(disk.d)),
              (std::vector<uint8_t>{0, 9, 2, 0}));
    ASSERT_EQ(FmtLibPdfDiskDelete(disk.d), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/12fmtl_pdf_makerxref.tmp"));
}

TEST(Disk, NamesAndRefusals) {
    kv::test::TempDir dir("kvdisk");
    struct Case {
        std::string folder;
        int result;
        std::string path;
    };
    // No length limit: a home folder's subfolder is longer than the 64
    // characters a fixed buffer once took.
    const std::string long_folder = "/" + std::string(299, 'd');
    // A folder that ends in a slash gets no second one, while a backslash is an ordinary character
    // and the slash is added after it. Naming creates nothing, so these folders need not exist.
    const Case cases[] = {
        {"dir/", 0, "dir/7a.tmp"},
        {"C:\\TEMP\\", 0, "C:\\TEMP\\/7a.tmp"},
        {"C:\\TEMP", 0, "C:\\TEMP/7a.tmp"},
        {long_folder, 0, long_folder + "/7a.tmp"},
    };
    for (const Case& c : cases) {
        Disk disk;
        EXPECT_EQ(FmtLibPdfDiskSetParam(disk.d, 7, c.folder.c_str(), "a.tmp"), c.result)
            << c.folder;
        EXPECT_EQ(std::string(FmtLibPdfDiskGetFilePath(disk.d)), c.path);
    }
    {
        // A foreign file of a long path opens under that path.
        const std::string deep = dir.path() + "/" + std::string(200, 'f');
        kv::test::write_bytes(deep, {1, 2, 3});
        Disk disk;
        ASSERT_EQ(FmtLibPdfDiskSetParam(disk.d, 7, dir.path().c_str(), "a.tmp"), 0);
        // From here on the handle stands for the foreign file: its path and size are reported, no
        // longer those of the name set before.
        ASSERT_EQ(FmtLibPdfDiskOpen(disk.d, deep.c_str()), 0);
        EXPECT_EQ(std::string(FmtLibPdfDiskGetFilePath(disk.d)), deep);
        int32_t size = 0;
        EXPECT_EQ(FmtLibPdfDiskGetSize(disk.d, &size), 0);
        EXPECT_EQ(size, 3);
    }
    // No work folder: transfers refused, closing and deleting fine.
    Disk none;
    // An empty folder is accepted when the file is named and shows only at the first transfer, as
    // -12. Closing and deleting still return 0, so a caller's clean-up needs no special case.
    ASSERT_EQ(FmtLibPdfDiskSetParam(none.d, 7, "", "a.tmp"), 0);
    const uint8_t b = 1;
    uint8_t out;
    int32_t size = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FmtLibPdfDiskWrite(none.d, &b, 1), -12);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "<$FMTL_PDF$>FmtLibPdfDiskWrite() No HDD Error!!!\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(FmtLibPdfDiskRead(none.d, &out, 1), -12);
    EXPECT_EQ(FmtLibPdfDiskGetSize(none.d, &size), -12);
    EXPECT_EQ(FmtLibPdfDiskClose(none.d), 0);
    EXPECT_EQ(FmtLibPdfDiskDelete(none.d), 0);
    // Even an empty folder counts as named, so a handle cannot be given a real one afterwards.
    EXPECT_EQ(FmtLibPdfDiskSetParam(none.d, 7, dir.path().c_str(), "a.tmp"), -2) << "named twice";
    // Fetched only to end the capture and keep the expected messages out of the test's output.
    testing::internal::GetCapturedStderr();
}

TEST(Disk, PlantedLinksAreNotFollowed) {
    kv::test::TempDir dir("kvdisk");
    const std::string victim = dir.file("victim");
    kv::test::write_text(victim, "keep");
    Disk disk;
    ASSERT_EQ(FmtLibPdfDiskSetParam(disk.d, 3, dir.path().c_str(), "x.tmp"), 0);
    const std::string path = FmtLibPdfDiskGetFilePath(disk.d);
    // The link sits at the very path the handle is about to write. That works because naming the
    // file has not created it; symlink fails where a file already exists.
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    // Writing replaces the link with a file of its own.
    const uint8_t data[3] = {'n', 'e', 'w'};
    ASSERT_EQ(FmtLibPdfDiskWrite(disk.d, data, 3), 0);
    ASSERT_EQ(FmtLibPdfDiskClose(disk.d), 0);
    EXPECT_EQ(kv::test::read_text(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(kv::test::read_text(path), "new");
    // Reading refuses a link.
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    Disk reader;
    ASSERT_EQ(FmtLibPdfDiskSetParam(reader.d, 3, dir.path().c_str(), "y.tmp"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FmtLibPdfDiskOpen(reader.d, link.c_str()), -10);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("FmtLibPdfDiskLocalFopen() : fopen() error.\n"), std::string::npos);
    // The refused open leaves the handle usable: the same one now opens the plain file and finds
    // the four bytes of "keep".
    ASSERT_EQ(FmtLibPdfDiskOpen(reader.d, victim.c_str()), 0);
    int32_t size = 0;
    ASSERT_EQ(FmtLibPdfDiskGetSize(reader.d, &size), 0);
    EXPECT_EQ(size, 4);
    FmtLibPdfDiskClose(reader.d);
}

// A maker with a small output buffer.
struct Maker {
    FMTLIBPdfMakerParam m{};
    std::vector<uint8_t> area;
    FMTLIBPdfBuf pbuf{};
    Maker(const std::string& work, int32_t capacity) : area(size_t(capacity)) {
        // The three calls build on one another and run in this order before any step is used.
        EXPECT_EQ(FmtLibPdfMakerInit(&m, 100), 0);
        EXPECT_EQ(FmtLibPdfMakerInit2(&m, 1, work.c_str()), 0);
        EXPECT_EQ(FmtLibPdfMakerInitParam(&m), 0);
        // The buffer descriptor points into area, so area must keep its size for as long as the
        // maker lives.
        pbuf = {capacity, 0, area.data()};
    }
    ~Maker() { FmtLibPdfMakerEnd(&m); }
    // Setting used back to 0 hands the whole buffer to the next step; without it the following
    // text would be appended and returned twice.
    std::string take() {
        std::string s(reinterpret_cast<char*>(pbuf.pBuf), size_t(pbuf.used));
        pbuf.used = 0;
        return s;
    }
};

TEST(Maker, StepsShortOfRoomStopAndResumeWhereTheyWere) {
    kv::test::TempDir work("kvmaker");
    // The page tree of 25 pages, through a buffer that leaves 520 bytes of
    // room at first: each call gives a reference or so and asks again.
    Maker maker(work.path(), 560);
    for (int i = 0; i < 25; ++i) {
        maker.m.page_objno_tbl[i] = 100 + i;
    }
    maker.m.page_num = 25;
    std::string all;
    int calls = 0;
    int r = 5;
    while (r == 5) {
        // Steps go on only while at least 512 bytes are free. Of the 520 free here, "100 0 R "
        // takes 8 and leaves 512, enough for one more; then 504 remain and the step returns 5.
        // That makes two references a call.
        maker.pbuf.used = 40; // 520 free
        r = FmtLibPdfMakerFilePages(&maker.m, &maker.pbuf);
        // The first 40 bytes are filler that the step did not write, so they are dropped before
        // the pieces are joined.
        all += maker.take().substr(40);
        ++calls;
        // Ends the loop if a step keeps asking for room without getting any further.
        ASSERT_LT(calls, 100);
    }
    ASSERT_EQ(r, 0);
    EXPECT_GT(calls, 10) << "two references a call";
    std::string expected = "3 0 obj\n<<\n/Type /Pages\n/Count 25\n/Kids [ ";
    for (int i = 0; i < 25; ++i) {
        // The step breaks the line after every tenth reference, so the break comes before numbers
        // 10 and 20.
        if (i == 10 || i == 20) {
            expected += "\n";
        }
        expected += std::to_string(100 + i) + " 0 R ";
    }
    expected += "]\n>>\nendobj\n";
    EXPECT_EQ(all, expected);
    // Under 512 bytes of room a step returns 5 and writes nothing.
    maker.m.page_num = 1;
    // One byte short of the limit: 511 are free. The count of used bytes must not move, or a
    // caller that empties the buffer and repeats the call would get half a piece.
    maker.pbuf.used = 560 - 511;
    EXPECT_EQ(FmtLibPdfMakerFilePages(&maker.m, &maker.pbuf), 5);
    EXPECT_EQ(maker.pbuf.used, 560 - 511);
}

TEST(Maker, MaskedColoursFillByTheirColourSpace) {
    kv::test::TempDir work("kvmaker");
    struct Case {
        uint8_t color_space;
        uint8_t color[3];
        const char* fill;
    };
    // Space 39 holds luminance and two differences, and 128 means no difference, so 255, 128, 128
    // is white. Space 33 is taken as red, green and blue: 51 / 255 = 0.2000. Space 18 uses only
    // the first value.
    const Case cases[] = {
        {18, {0, 0, 0}, "q\n0.0000 g\n"},
        {39, {255, 128, 128}, "q\n1.0000 1.0000 1.0000 rg\n"},
        {33, {255, 0, 51}, "q\n1.0000 0.0000 0.2000 rg\n"},
        // Black and white has no colour of its own: the grey rule.
        {1, {255, 0, 0}, "q\n1.0000 g\n"},
    };
    for (const Case& c : cases) {
        // Large enough for the whole image and the page content, so each step must return 0 at
        // once and never 5.
        Maker maker(work.path(), 30928);
        FMTLIBPdfImageParam im{};
        im.kind = 3;
        im.width = im.place_width = 8;
        im.height = im.place_height = 8;
        im.bits = 1;
        im.compression = 17;
        im.color_space = c.color_space;
        std::memcpy(im.color, c.color, 3);
        std::memset(im.white, 255, 3);
        const uint8_t data[4] = {1, 2, 3, 4};
        // Header, data and trailer write one image object; the page content comes last, as it
        // places the image written before under the name /Im7.
        ASSERT_EQ(FmtLibPdfMakerImageHeader(&maker.m, &maker.pbuf, &im), 0);
        ASSERT_EQ(FmtLibPdfMakerImageData(&maker.m, &maker.pbuf, data, 4), 0);
        ASSERT_EQ(FmtLibPdfMakerImageTrailer(&maker.m, &maker.pbuf), 0);
        ASSERT_EQ(FmtLibPdfMakerPageContent(&maker.m, &maker.pbuf, 8, 8, 72, 72), 0);
        const std::string out = maker.take();
        EXPECT_NE(out.find("/ImageMask true\n"), std::string::npos);
        // An image mask paints with the current fill colour, so the colour must stand before the
        // Do. At 72 dpi 8 pixels are 8.00 points.
        EXPECT_NE(out.find(std::string(c.fill) + "8.00 0 0 8.00 0.00 0.00 cm\n/Im7 Do\nQ\n"),
                  std::string::npos)
            << int(c.color_space) << out;
    }
}

TEST(Signer, SigningDates) {
    struct Case {
        int32_t clock;
        int32_t zone;
        const char* text;
    };
    // 2026-03-14 01:15:07 UTC.
    const int32_t t = 1773450907;
    // The zone is in minutes and is added to the clock before the date is written: 330 gives
    // +05'30', and -300 moves a time shortly after one o'clock to 20:15 on the day before. -2460,
    // that is 41 hours, is still accepted.
    const Case cases[] = {
        {t, 0, "D:20260314011507+00'00'"},     {t, 540, "D:20260314101507+09'00'"},
        {t, -300, "D:20260313201507-05'00'"},  {t, 330, "D:20260314064507+05'30'"},
        {t, -2460, "D:20260312081507-41'00'"},
    };
    for (const Case& c : cases) {
        FMTLIBPdfTime time{};
        time.clock = c.clock;
        time.timezone = c.zone;
        // Exactly enough: 2 characters of prefix, 14 digits, the sign, two groups of 3 and the
        // closing zero.
        char out[24];
        ASSERT_EQ(FmtLibPdfSigConv2Date(&time, out), 0) << c.zone;
        EXPECT_STREQ(out, c.text);
    }
    FMTLIBPdfTime bad{};
    // One minute beyond 41 hours, the first value that is refused.
    bad.timezone = 2461;
    char out[24];
    testing::internal::CaptureStderr();
    EXPECT_EQ(FmtLibPdfSigConv2Date(&bad, out), -23);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "<$FMTL_PDF$>FmtLibPdfSigConv2Date() Data error(time->timezone).\n");
}

TEST(Maker, SignatureRectangles) {
    struct Case {
        // Left, top, width and height in hundredths of a millimetre; the expected values are left,
        // bottom, right and top in points from the bottom left corner.
        FMTLIBPdfRect rect;
        int rotate;
        double expected[4];
    };
    const double a4[2] = {595.28, 841.89};
    // A negative x counts from the right edge: 595.28 − 28.35 = 566.93 is the right side, and
    // 141.73 of width gives 425.20. A negative y counts from the bottom. At 90 degrees x and y
    // change places; at 270 they do so too, measured from the opposite edges: 595.28 − 113.39 =
    // 481.89.
    const Case cases[] = {
        {{1000, 2000, 5000, 2000}, 0, {28.35, 728.50, 170.08, 785.20}},
        {{-1000, 2000, 5000, 2000}, 0, {425.20, 728.50, 566.93, 785.20}},
        {{1000, -2000, 5000, 2000}, 0, {28.35, 56.69, 170.08, 113.39}},
        {{1000, 2000, 5000, 2000}, 90, {56.69, 28.35, 113.39, 170.08}},
        {{1000, 2000, 5000, 2000}, 180, {425.20, 56.69, 566.93, 113.39}},
        {{1000, 2000, 5000, 2000}, 270, {481.89, 671.81, 538.59, 813.54}},
    };
    for (const Case& c : cases) {
        double pdf[4];
        ASSERT_EQ(FmtLibPdfMakerCnvRectangle(pdf, &c.rect, c.rotate, a4), 0);
        for (int i = 0; i < 4; ++i) {
            // The expected values are rounded to two decimals, which alone can account for a
            // difference of 0.005.
            EXPECT_NEAR(pdf[i], c.expected[i], 0.006) << c.rotate << " " << i;
        }
    }
    double pdf[4];
    const FMTLIBPdfRect r{0, 0, 1, 1};
    testing::internal::CaptureStderr();
    // Only quarter turns are converted; 45 degrees is refused with -3.
    EXPECT_EQ(FmtLibPdfMakerCnvRectangle(pdf, &r, 45, a4), -3);
    testing::internal::GetCapturedStderr();
}

} // namespace
