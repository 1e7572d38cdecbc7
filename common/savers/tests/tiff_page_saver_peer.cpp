// A TIFF document whose directory chain cannot be patched: the page the patch
// would link is not counted, the saver reports the failure, and the file
// keeps its complete pages, read clean by libtiff up to its last counted page.
#include "common/savers/tiff_page_saver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/savers/tests/saver_test_support.h"
#include "tests/support/imaging/seek_failing_storage.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using saver_test::FixedClock;
using saver_test::test_dib;

class SeekFailingTiffSaver : public CTiffPageSaver {
public:
    using CTiffPageSaver::CTiffPageSaver;
    // The decorator goes before the base completes the document.
    ~SeekFailingTiffSaver() override { Finish(); }
    OutputStorage* PageStorage(BufferedFileOutputStorage& file) override {
        storage_ = std::make_unique<SeekFailingStorage>(&file);
        return storage_.get();
    }
    std::unique_ptr<SeekFailingStorage> storage_;
};

size_t directories(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("TIFF Directory"); at != std::string::npos;
         at = text.find("TIFF Directory", at + 1)) {
        ++n;
    }
    return n;
}

TEST(TiffPageSaverPeer, AChainThatCannotBePatchedNeverCountsThePageItWouldLink) {
    if (!kv::test::have_tool("tiffinfo")) {
        GTEST_SKIP() << "tiffinfo (libtiff-tools) not installed";
    }
    // Seeks allowed once the second page starts: 0 fails the link before it is
    // written, 1 writes the link but cannot return (nor take it back), the
    // rest fail later patches or none at all.
    for (int budget = 0; budget <= 8; ++budget) {
        SCOPED_TRACE("seeks allowed: " + std::to_string(budget));
        kv::test::TempDir dir("kv-tiffseek");
        FixedClock clock;
        TW_IMAGEINFO info{};
        SeekFailingTiffSaver saver(&clock);
        ASSERT_TRUE(saver.SetFolder(dir.path()));

        HGLOBAL first = test_dib(33, 120, 8, 100, 1, 1);
        ASSERT_TRUE(saver.SavePage(first, info));
        GlobalFree(first);
        ASSERT_TRUE(saver.storage_);
        saver.storage_->seeks_left = budget;
        HGLOBAL second = test_dib(40, 150, 8, 100, 1, 2);
        bool second_saved = saver.SavePage(second, info);
        GlobalFree(second);
        bool finished = saver.Finish();

        size_t counted = second_saved ? 2 : 1;
        EXPECT_EQ(saver.PageCounter(), counted + 1) << "the page counter counts saved pages";
        std::string path = dir.file("120314101507-001.tif");
        bool kept = fs::exists(path);
        EXPECT_EQ(kept, saver.WrittenFiles().size() == 1) << "a kept file is listed, and only it";
        if (budget == 0) {
            EXPECT_FALSE(second_saved);
            EXPECT_TRUE(kept) << "the chain still ends at the first page";
        }
        if (budget == 1) {
            EXPECT_FALSE(second_saved);
            // The first page's link points at a page never written: the file
            // is cut back to the first page and its link ended again.
            EXPECT_TRUE(kept) << "the complete first page is kept";
        }
        if (second_saved) {
            EXPECT_TRUE(finished);
        }
        if (kept) {
            kv::test::ToolResult result = kv::test::run_tool({"tiffinfo", "-D", path});
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(directories(result.out), counted) << result.out;
        }
    }
}

} // namespace
