// A scanner that sends each colour as a frame of its own (SANE's test
// backend in three-pass mode): the push-scan program's saved BMP and TIFF
// pages, from the glass and from the feeder, equal scanimage's page of the
// same scan pixel for pixel, whatever order the colours come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/scanimage_page.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

// Runs one press of the push-scan program for each mix of colour order, paper source and file
// type, eight in all, and checks each against a page scanimage makes with the same sandbox's SANE
// configuration. The press comes first, then the reference scan; both results are decoded through
// Pillow, so pixels are compared and not file bytes. A failed ASSERT leaves the whole test, so the
// combinations after it do not run, while a failed EXPECT lets them go on.
constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
constexpr const char* kTiff = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";
constexpr int kDpi = 100;

TEST(PushScanThreePassE2E, SavedPagesEqualScanimagesThreePassPage) {
    if (!kv::test::have_tool("scanimage") || !kv::test::have_python_modules({"PIL"}))
        GTEST_SKIP() << "scanimage (sane-utils) or Pillow (python3-pil) is not installed";
    for (const char* order : {"RGB", "GBR"}) {
        for (bool feeder : {false, true}) {
            for (const char* button : {kBmp, kTiff}) {
                // Comparing pointers is enough to tell the buttons apart, because button holds a
                // copy of kBmp or kTiff itself.
                SCOPED_TRACE(std::string(order) + (feeder ? ", feeder" : ", glass") +
                             (button == kBmp ? ", BMP" : ", TIFF"));
                PushScanSandbox box;
                box.UseSaneTestScanner({"test-picture \"Color pattern\"", "three-pass true",
                                        std::string("three-pass-order ") + order},
                                       feeder);
                box.WriteSettings(feeder ? 1 : 0, 0, kDpi, 3, box.scans()); // colour, Letter
                RunResult r = box.Press(button);
                ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
                EXPECT_TRUE(box.Messages().empty()) << r.stderr_text;

                kv::test::ScanimagePage page;
                page.sane_config_dir = box.dir() + "/sane";
                page.source = feeder ? "Automatic Document Feeder" : "Flatbed";
                page.mode = "Color";
                page.dpi = kDpi;
                page.extra = {"--three-pass=yes", "--three-pass-order", order};
                const std::string pnm = box.dir() + "/scanimage.pnm";
                kv::test::ToolResult s = kv::test::run_scanimage(page, pnm);
                ASSERT_TRUE(s.ok()) << s.err;
                kv::test::PillowPage reference = kv::test::pillow_read(pnm);
                ASSERT_TRUE(reference.ok) << reference.error;
                ASSERT_EQ(reference.mode, "RGB");

                // The glass gives one page; the test backend's feeder ten.
                const size_t pages = feeder ? 10 : 1;
                std::vector<std::string> saved = box.SavedFiles();
                // A BMP file holds one page, so ten sheets give ten files; TIFF gathers them all
                // in one.
                ASSERT_EQ(saved.size(), button == kBmp ? pages : 1u);
                // Only the first and last pages are compared: indexes 0 and 9 from the feeder, and
                // index 0 twice from the glass. One reference serves both, which works only while
                // the backend gives the same picture on every sheet.
                for (size_t p : {size_t{0}, pages - 1}) {
                    SCOPED_TRACE("page " + std::to_string(p + 1));
                    const std::string file = box.scans() + "/" + saved[button == kBmp ? p : 0];
                    kv::test::PillowPage ours =
                        kv::test::pillow_read(file, button == kBmp ? 0 : static_cast<int>(p));
                    ASSERT_TRUE(ours.ok) << ours.error;
                    EXPECT_EQ(ours.pages, button == kBmp ? 1 : static_cast<int>(pages));
                    EXPECT_EQ(ours.mode, "RGB");
                    EXPECT_EQ(ours.width, reference.width);
                    EXPECT_EQ(ours.height, reference.height);
                    // PNM carries no resolution, so this is checked against the setting and not
                    // the reference.
                    EXPECT_EQ(ours.x_dpi, kDpi);
                    EXPECT_TRUE(ours.bytes == reference.bytes) << "pixels differ";
                }
            }
        }
    }
}

} // namespace
