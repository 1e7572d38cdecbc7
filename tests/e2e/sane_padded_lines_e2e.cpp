// SANE's test backend losing pixels at the end of its lines (ppl-loss): its
// lines carry bytes past their pixels, which the SANE standard allows. The
// push-scan program takes such pages, the padding of every line dropped,
// and saves exactly what scanimage delivers for the same scan (its raster
// read with the padded lines it writes, each cut to the pixels).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/require_tools.h"
#include "tests/support/scanimage_page.h"
#include "tests/support/scanimage_raster.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";

TEST(SanePaddedLinesE2E, PagesOfPaddedLinesEqualScanimages) {
    REQUIRE_TOOLS("scanimage", "python3");
    if (!kv::test::have_python_modules({"PIL"}))
        GTEST_SKIP() << "Pillow is not installed (scripts/setup.sh installs python3-pil)";
    for (const char* mode : {"Gray", "Color"}) {
        for (int loss : {3, 5}) {
            SCOPED_TRACE(std::string(mode) + ", ppl-loss " + std::to_string(loss));
            PushScanSandbox box;
            box.UseSaneTestScanner(
                {"test-picture \"Color pattern\"", "ppl-loss " + std::to_string(loss)});
            const bool colour = std::string(mode) == "Color";
            box.WriteSettings(0, colour ? 0 : 1, 100, 3, box.scans()); // glass, Letter
            RunResult r = box.Press(kBmp);
            EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
            EXPECT_TRUE(box.Messages().empty()) << r.stderr_text;
            const std::string saved = box.OnlySavedFile();
            ASSERT_FALSE(saved.empty()) << r.stderr_text;

            const std::string scan = box.dir() + "/scanimage.pnm";
            kv::test::ScanimageRaster raster;
            ASSERT_EQ(kv::test::scan_raster(kv::e2e::SandboxLetterPage(box, "", mode, 8, 100), scan,
                                            &raster),
                      "");
            EXPECT_EQ(raster.padding, loss) << "the backend padded its lines as asked";
            const int width = raster.width, height = raster.height;
            const std::vector<uint8_t>& theirs = raster.pixels;

            const kv::test::PillowPage ours = kv::test::pillow_read(saved);
            ASSERT_TRUE(ours.ok) << ours.error;
            EXPECT_EQ(ours.mode, colour ? "RGB" : "L");
            EXPECT_EQ(ours.width, width);
            EXPECT_EQ(ours.height, height);
            EXPECT_TRUE(ours.bytes == theirs) << "the saved page differs from scanimage's";
        }
    }
}

} // namespace
