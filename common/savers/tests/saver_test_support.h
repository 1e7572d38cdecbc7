// What the saver tests share: a clock stopped at 2012-03-14 10:15:07, DIB
// pages made as the data sources make them, the files a save left, savers
// whose disk is full, and the document savers' fixture.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/savers/file_naming.h"
#include "common/savers/page_saver.h"
#include "platform/paths/replace_file.h"
#include "platform/twain/dib.h"
#include "platform/twain/global_memory.h"
#include "tests/support/temp_dir.h"

namespace saver_test {

class FixedClock : public CPushScanClock {
public:
    PushScanTime Now() override { return time; }
    PushScanTime time{2012, 3, 14, 10, 15, 7};
};

// A bottom-up DIB whose row y holds the byte (y * step + offset) throughout;
// null when it cannot be made. The caller frees it with GlobalFree.
inline HGLOBAL test_dib(int width, int height, int bits, double dpi, int step = 1, int offset = 0) {
    kv::twain::DibWriter dib;
    if (!dib.Create(width, height, bits, dpi, dpi)) {
        return nullptr;
    }
    size_t row = (size_t(width) * size_t(bits) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        std::memset(dib.Row(y), (y * step + offset) & 0xFF, row);
    }
    return dib.Release();
}

// The names of the files in a folder, sorted, so that a test can compare
// what a save left behind with what it expects.
inline std::vector<std::string> sorted_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A saver of the given kind whose page file takes no byte, as on a full disk:
// the real file is created (so that it can be seen never to appear) and
// every write goes to /dev/full instead.
template <class Saver> class FullDiskSaver : public Saver {
public:
    using Saver::Saver;
    FILE* OpenPageStream(kv::paths::NewFile&) override { return std::fopen("/dev/full", "wb"); }
};

// The document savers' tests (PDF, Vmz): a private folder for the documents,
// the stopped clock, and pages handed over as the data sources hand them.
class DocumentSaverTest : public ::testing::Test {
protected:
    std::vector<std::string> files() const { return sorted_files(dir_); }
    // A page whose row y holds the byte 3y, saved with its bit depth.
    bool save(CPageSaver& saver, int width, int height, int bits, double dpi) {
        HGLOBAL dib = test_dib(width, height, bits, dpi, 3);
        TW_IMAGEINFO info{};
        info.BitsPerPixel = TW_INT16(bits);
        bool ok = saver.SavePage(dib, info);
        GlobalFree(dib);
        return ok;
    }
    // An event of three pages (gray, colour and bilevel, 160 x 200 at 100
    // dpi) into `saver`, completed: the document is listed only once it is
    // complete, and then once, under the name of the stopped clock.
    void save_three_page_event(CPageSaver& saver, const std::string& extension) {
        ASSERT_TRUE(saver.SetFolder(dir_));
        ASSERT_TRUE(save(saver, 160, 200, 8, 100));
        ASSERT_TRUE(save(saver, 160, 200, 24, 100));
        ASSERT_TRUE(save(saver, 160, 200, 1, 100));
        EXPECT_TRUE(saver.WrittenFiles().empty()) << "listed once it is complete";
        EXPECT_TRUE(saver.Finish());
        ASSERT_EQ(saver.WrittenFiles().size(), 1u);
        EXPECT_EQ(std::filesystem::path(saver.WrittenFiles()[0]).filename(),
                  "120314101507-001." + extension);
    }
    // Colour pages into a saver of this kind whose disk takes no byte: the
    // event fails, nothing is listed and no file appears.
    template <class Saver> void expect_full_disk_leaves_nothing(const std::string& product) {
        FullDiskSaver<Saver> saver(&clock_, product);
        ASSERT_TRUE(saver.SetFolder(dir_));
        bool failed = false;
        for (int n = 0; n < 3 && !failed; ++n) {
            failed = !save(saver, 400, 400, 24, 100);
        }
        EXPECT_FALSE(saver.Finish() && !failed);
        EXPECT_TRUE(saver.WrittenFiles().empty());
        EXPECT_TRUE(files().empty());
    }
    kv::test::TempDir temp_{"kv-docsaver"};
    std::string dir_ = temp_.path();
    FixedClock clock_;
};

} // namespace saver_test
