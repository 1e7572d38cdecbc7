// The push-scan program over the scripted SANE backend, started by the
// button dispatcher: every hostile frame of the shared table ends with
// "Failed to import from the scanner." (4102) and no file that is not whole,
// while the pages before it are saved with their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/twain/tests/fake_sane/hostile_cases.h"
#include "pushscan_support.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
constexpr const char* kTiff = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";

int ColourMode(TW_UINT16 pixelType) {
    return pixelType == TWPT_RGB ? 0 : pixelType == TWPT_GRAY ? 1 : 3; // colour, gray, line art
}

// Pages of `file` Pillow reads that are the table's gray page of `seed`
// (`first_seed` for the file's first page, counting on).
void ExpectGrayPages(const std::string& file, size_t pages, int first_seed) {
    for (size_t p = 0; p < pages; ++p) {
        kv::test::PillowPage page = kv::test::pillow_read(file, static_cast<int>(p));
        ASSERT_TRUE(page.ok) << file << ": " << page.error;
        EXPECT_EQ(page.pages, static_cast<int>(pages));
        ASSERT_EQ(page.mode, "L");
        ASSERT_EQ(page.width, fake_sane::kWidth);
        ASSERT_EQ(page.height, fake_sane::kHeight);
        size_t wrong = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                wrong += page.bytes[static_cast<size_t>(y * page.width + x)] !=
                         fake_sane::Expected(x, y, first_seed + static_cast<int>(p));
        EXPECT_EQ(wrong, 0u) << file << " page " << p + 1;
    }
}

TEST(SaneHostileE2E, BadFramesEndWith4102AndOnlyWholePagesAreSaved) {
#ifndef KV_FAKE_SANE
    GTEST_SKIP() << "built without SANE's headers: no SANE source to drive";
#endif
    const bool pillow = kv::test::have_python_modules({"PIL"});
    for (const fake_sane::HostileCase& c : fake_sane::kHostileCases) {
        // One file per page, and (from the feeder) all pages in one file.
        for (const char* button : {kBmp, kTiff}) {
            if (button == kTiff && !c.feeder)
                continue;
            SCOPED_TRACE(std::string(c.what) + (button == kBmp ? ", BMP" : ", TIFF"));
            PushScanSandbox box;
            std::vector<std::string> script = c.frames;
            if (c.feeder)
                script.insert(script.begin(), "feeder");
            box.UseFakeSaneBackend(script);
            // No allocation may come near what a hostile frame claims.
            box.SetEnv("ASAN_OPTIONS", "max_allocation_size_mb=256:allocator_may_return_null=0");
            box.WriteSettings(c.feeder ? 1 : 0, ColourMode(c.pixelType), 100, 3, box.scans());
            RunResult r = box.Press(button);
            EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
            std::vector<int> shown = box.Messages();
            if (c.fails) {
                EXPECT_EQ(shown, std::vector<int>{4102}) << r.stderr_text;
            } else {
                EXPECT_TRUE(shown.empty()) << r.stderr_text;
            }
            std::vector<std::string> saved = box.SavedFiles();
            const size_t files = button == kBmp ? c.pages : (c.pages > 0 ? 1 : 0);
            ASSERT_EQ(saved.size(), files) << r.stderr_text;
            for (const std::string& name : saved)
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            if (button == kTiff && !saved.empty() && kv::test::have_tool("tiffinfo")) {
                kv::test::ToolResult info =
                    kv::test::run_tool({"tiffinfo", "-D", box.scans() + "/" + saved[0]});
                EXPECT_EQ(info.exit_code, 0) << info.err;
                EXPECT_EQ(info.err, "");
            }
            if (!pillow || c.pixelType != TWPT_GRAY)
                continue;
            const int seed = c.feeder ? 1 : 0;
            if (button == kBmp) {
                for (size_t p = 0; p < saved.size(); ++p)
                    ExpectGrayPages(box.scans() + "/" + saved[p], 1, seed + static_cast<int>(p));
            } else if (!saved.empty()) {
                ExpectGrayPages(box.scans() + "/" + saved[0], c.pages, seed);
            }
        }
    }
}

// Every sheet of the feeder read whole, then the scanner stops answering in
// what ends the batch: the cancel after its last sheet, or the close. Each
// is given up at a call's limit, and the event ends with "Failed to import
// from the scanner." (4102), every page kept.
TEST(SaneHostileE2E, AScannerQuietAtTheBatchsEndEndsWith4102KeepingEveryPage) {
#ifndef KV_FAKE_SANE
    GTEST_SKIP() << "built without SANE's headers: no SANE source to drive";
#endif
    const struct {
        const char* what;
        const char* fault;
    } cases[] = {
        {"the cancel after the last sheet never returns", "hang cancel"},
        {"the close never returns", "hang close"},
    };
    constexpr size_t kSheets = 2;
    for (const auto& c : cases) {
        for (const char* button : {kBmp, kTiff}) {
            SCOPED_TRACE(std::string(c.what) + (button == kBmp ? ", BMP" : ", TIFF"));
            PushScanSandbox box;
            const std::string sheet = "frame format=gray depth=8 width=100 bpl=100 lines=50 seed=";
            box.UseFakeSaneBackend({"feeder", sheet + "1", sheet + "2", c.fault});
            box.ShortenSaneCallLimit(kv::e2e::kShortSaneCallLimit);
            box.WriteSettings(1, ColourMode(TWPT_GRAY), 100, 3, box.scans());
            RunResult r = box.Press(button);
            EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
            EXPECT_EQ(box.Messages(), std::vector<int>{4102}) << r.stderr_text;
            const std::vector<std::string> saved = box.SavedFiles();
            ASSERT_EQ(saved.size(), button == kBmp ? kSheets : 1u) << r.stderr_text;
            if (!kv::test::have_python_modules({"PIL"}))
                continue;
            if (button == kBmp) {
                for (size_t p = 0; p < saved.size(); ++p)
                    ExpectGrayPages(box.scans() + "/" + saved[p], 1, 1 + static_cast<int>(p));
            } else {
                ExpectGrayPages(box.scans() + "/" + saved[0], kSheets, 1);
            }
        }
    }
}

} // namespace
