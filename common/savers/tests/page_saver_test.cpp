/*
 * Checks what page savers share, mostly through the BMP saver: folders, page names, resolution,
 * refused pages, a full disk and the list handed to the opener. Each test gets its own folder and
 * clock, calls SetFolder before SavePage, and then compares the saver's state or the names on
 * disk. A saved page raises PageCounter, and its BMP file joins WrittenFiles; OpenApplication
 * passes that list on and empties it. The TIFF case keeps one document open across pages, so it
 * ends with Finish before looking at the folder.
 */
#include "common/savers/page_saver.h"
#include "common/savers/tiff_page_saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/savers/tests/saver_test_support.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using saver_test::FixedClock;

// A gray DIB whose rows hold their row number.
HGLOBAL gray_page(int width, int height, double dpi) {
    // The caller owns the handle and frees it with GlobalFree, since SavePage leaves it allocated.
    return saver_test::test_dib(width, height, 8, dpi);
}

class PageSavers : public ::testing::Test {
protected:
    std::vector<std::string> files() const { return saver_test::sorted_files(dir_); }
    kv::test::TempDir temp_{"kv-saver"};
    // Its initializer uses temp_, so it must stay declared below it.
    std::string dir_ = temp_.path();
    FixedClock clock_;
    // Zeroed, so it offers no resolution unless a test sets one.
    TW_IMAGEINFO info_{};
};

TEST_F(PageSavers, FoldersAreCheckedAndEndInOneSeparator) {
    CBmpPageSaver saver(&clock_);
    EXPECT_FALSE(saver.SetFolder(dir_ + "/missing"));
    EXPECT_FALSE(CPageSaver::FolderExists(""));
    EXPECT_TRUE(saver.SetFolder(dir_ + "///"));
    EXPECT_EQ(saver.Folder(), dir_ + "/");
}

TEST_F(PageSavers, PagesInOneSecondNeverOverwriteEachOther) {
    // An earlier event left a file with page 1's name.
    std::ofstream(dir_ + "/120314101507-001.bmp") << "earlier scan";
    for (int event = 0; event < 2; ++event) {
        CBmpPageSaver saver(&clock_);
        ASSERT_TRUE(saver.SetFolder(dir_));
        for (int page = 0; page < 2; ++page) {
            HGLOBAL dib = gray_page(16, 4, 300);
            ASSERT_TRUE(saver.SavePage(dib, info_)) << event << "/" << page;
            GlobalFree(dib);
        }
        EXPECT_EQ(saver.WrittenFiles().size(), 2u);
        // A DIB holds whole pixels per metre: 300 dpi becomes 11811, which converts back to
        // 299.9994, so the exact match needs rounding.
        EXPECT_EQ(saver.XResolution(), 300);
    }
    // The clock stands still and a taken name moves on by a second, keeping its page number. Event
    // 0 finds 07-001 taken and writes 08-001, then 07-002; event 1 finds 07-001 and 08-001 taken
    // and writes 09-001, then 08-002.
    EXPECT_EQ(files(), (std::vector<std::string>{"120314101507-001.bmp", "120314101507-002.bmp",
                                                 "120314101508-001.bmp", "120314101508-002.bmp",
                                                 "120314101509-001.bmp"}));
    std::ifstream earlier(dir_ + "/120314101507-001.bmp");
    std::string text;
    std::getline(earlier, text);
    EXPECT_EQ(text, "earlier scan");
}

TEST_F(PageSavers, ResolutionFallsBackToImageInformationThenSettings) {
    CBmpPageSaver saver(&clock_);
    ASSERT_TRUE(saver.SetFolder(dir_));
    saver.SetFallbackResolution(200);
    HGLOBAL dib = gray_page(8, 2, 0); // no pixels per metre in the DIB
    // Whole part and 65536ths, so this is 150 dpi. Each axis falls back by itself: X stops here,
    // while the zero Y goes on to the setting of 200.
    info_.XResolution = {150, 0};
    info_.YResolution = {0, 0};
    ASSERT_TRUE(saver.SavePage(dib, info_));
    EXPECT_EQ(saver.XResolution(), 150);
    EXPECT_EQ(saver.YResolution(), 200);
    GlobalFree(dib);
}

TEST_F(PageSavers, RefusedDibsGiveFalseAndNoFile) {
    CBmpPageSaver saver(&clock_);
    ASSERT_TRUE(saver.SetFolder(dir_));
    EXPECT_FALSE(saver.SavePage(nullptr, info_));
    HGLOBAL dib = gray_page(8, 2, 300);
    auto* header = static_cast<kv::twain::BitmapInfoHeader*>(GlobalLock(dib));
    header->biBitCount = 16;
    GlobalUnlock(dib);
    EXPECT_FALSE(saver.SavePage(dib, info_));
    GlobalFree(dib);
    // Too small for the 40-byte bitmap header, so the size must be checked before the fields are
    // read.
    HGLOBAL tiny = GlobalAlloc(GHND, 24);
    EXPECT_FALSE(saver.SavePage(tiny, info_));
    GlobalFree(tiny);
    EXPECT_TRUE(files().empty());
    // Only a saved page moves the counter, so the next good page would still be number 1.
    EXPECT_EQ(saver.PageCounter(), 1u);
}

TEST_F(PageSavers, FullDiskIsAFailedPageAndItsFileIsRemoved) {
    saver_test::FullDiskSaver<CBmpPageSaver> saver(&clock_);
    ASSERT_TRUE(saver.SetFolder(dir_));
    HGLOBAL dib = gray_page(256, 64, 300);
    // A BMP file is completed within SavePage, so this very call must report the failure.
    EXPECT_FALSE(saver.SavePage(dib, info_));
    GlobalFree(dib);
    EXPECT_TRUE(saver.WrittenFiles().empty());
    EXPECT_EQ(saver.PageCounter(), 1u);
    EXPECT_TRUE(files().empty());
}

// Records what the opener would be given instead of starting it.
class RecordingSaver : public CBmpPageSaver {
public:
    using CBmpPageSaver::CBmpPageSaver;
    // Returning true stands for a successful start, after which OpenApplication empties its list.
    bool LaunchOpener(const std::vector<std::string>& files) override {
        opened = files;
        return true;
    }
    std::vector<std::string> opened;
};

TEST_F(PageSavers, OpenerGetsEveryFileOnceFirstWrittenFirst) {
    RecordingSaver saver(&clock_);
    ASSERT_TRUE(saver.SetFolder(dir_));
    EXPECT_TRUE(saver.OpenApplication()) << "flag off: nothing to do";
    for (int page = 0; page < 3; ++page) {
        HGLOBAL dib = gray_page(8, 2, 300);
        ASSERT_TRUE(saver.SavePage(dib, info_));
        GlobalFree(dib);
    }
    EXPECT_TRUE(saver.OpenApplication());
    EXPECT_TRUE(saver.opened.empty()) << "flag off: no program started";
    saver.SetOpenApplication(1);
    EXPECT_TRUE(saver.OpenApplication()) << "the list was not cleared by the refusal";
    ASSERT_EQ(saver.opened.size(), 3u);
    EXPECT_EQ(saver.opened[0], dir_ + "/120314101507-001.bmp");
    EXPECT_EQ(saver.opened[2], dir_ + "/120314101507-003.bmp");
    EXPECT_TRUE(saver.WrittenFiles().empty());
}

} // namespace

namespace {

TEST_F(PageSavers, FullDiskLeavesNoTiffCountedAsSaved) {
    saver_test::FullDiskSaver<CTiffPageSaver> saver(&clock_);
    ASSERT_TRUE(saver.SetFolder(dir_));
    // A small first page may still sit in a buffer; the failure shows by the
    // second page at the latest, and the file never counts as saved.
    bool failed = false;
    for (int page = 0; page < 2; ++page) {
        HGLOBAL dib = gray_page(64, 16, 300);
        // SavePage stands left of the || so that the second page is still tried after the first
        // has failed.
        failed = !saver.SavePage(dib, info_) || failed;
        GlobalFree(dib);
    }
    EXPECT_TRUE(failed);
    // Ends the document if it is still open; its result is left unchecked because the failure has
    // already shown above.
    saver.Finish();
    EXPECT_TRUE(saver.WrittenFiles().empty());
    EXPECT_TRUE(files().empty());
}

} // namespace
