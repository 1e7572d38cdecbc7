// The Vmz button on SANE's test scanner: the document the push-scan program
// keeps, read by the tests' own Vmz reader, with JPEG pages measured beside
// cjpeg's and line art checked against scanimage's page through libtiff's
// MMR decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/formats/tests/vmz_oracle_support.h"
#include "pushscan_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/lineart_scan_check.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"

using kv::e2e::PushScanSandbox;

namespace {

constexpr const char* kVmz = "{38B94A1D-5D85-420B-3ADB-E9C003DD4049}";
constexpr int kMmr = 9;
constexpr int kJpeg = 5;

TEST(PushScanVmzE2E, TenFeederPagesIntoOneDocumentInOrderAsGoodAsCjpeg) {
    REQUIRE_TOOLS("python3", "scanimage", "cjpeg", "djpeg");
    PushScanSandbox box;
    std::string why;
    const std::string path = box.PressForFeederColourDocument(kVmz, "vmz", &why);
    ASSERT_NE(path, "") << why;

    const std::string out = box.dir() + "/objects";
    std::filesystem::create_directories(out);
    vmz_oracle::Result doc = vmz_oracle::read(path, out);
    ASSERT_TRUE(doc.ok) << doc.error;
    ASSERT_EQ(doc.num("pages"), 10);
    EXPECT_EQ(doc.num("reversed"), 0);
    // Every page beside libjpeg-turbo coding the same scan at quality 75
    // and 2x1 sampling, both measured against the scan.
    const std::string scan = box.dir() + "/scan.ppm";
    std::string error;
    const double reference = kv::e2e::FeederColourJpegReference(box, 100, scan, &error);
    ASSERT_GT(reference, 20.0) << error;
    int64_t last_image = -1;
    int64_t first_height = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string p = "page." + std::to_string(i) + ".";
        EXPECT_EQ(doc.num(p + "number"), i + 1);
        EXPECT_EQ(doc.num(p + "dpi"), 100);
        EXPECT_EQ(doc.num(p + "rotation"), 0);
        // The pages' objects follow the order of the scan.
        const int64_t image = doc.num(p + "image");
        EXPECT_GT(image, last_image);
        last_image = image;
        const std::string o = "object." + std::to_string(image) + ".";
        EXPECT_EQ(doc.num(o + "code"), kJpeg);
        EXPECT_EQ(doc.num(o + "width"), 850);
        // The test backend ends a Letter page a few lines short at 100 dpi;
        // every page is the same scan.
        const int64_t height = doc.num(o + "height");
        EXPECT_EQ(height, i == 0 ? height : first_height);
        EXPECT_GE(height, 1090);
        first_height = i == 0 ? height : first_height;
        const std::string jpeg = out + "/object" + std::to_string(image) + ".bin";
        const double ours = kv::test::djpeg_psnr(jpeg, scan, jpeg + ".ppm", &error);
        // Within 0.3 dB either way: worse is a weaker coder, better a
        // quality or sampling other than the button's.
        EXPECT_NEAR(ours, reference, 0.3) << error;
    }
}

TEST(PushScanVmzE2E, LineArtIsStoredBitForBit) {
    REQUIRE_TOOLS("python3", "scanimage", "tiffcp");
    if (!kv::test::have_python_modules({"PIL", "numpy"}))
        GTEST_SKIP() << "Pillow or numpy missing";
    PushScanSandbox box;
    std::string why;
    const std::string path = box.PressForLineArtDocument(kVmz, "vmz", &why);
    ASSERT_NE(path, "") << why;
    const std::string out = box.dir() + "/objects";
    std::filesystem::create_directories(out);
    vmz_oracle::Result doc = vmz_oracle::read(path, out);
    ASSERT_TRUE(doc.ok) << doc.error;
    ASSERT_EQ(doc.num("pages"), 1);
    const std::string image = std::to_string(doc.num("page.0.image"));
    const std::string o = "object." + image + ".";
    ASSERT_EQ(doc.num(o + "code"), kMmr);
    EXPECT_EQ(doc.num("page.0.dpi"), 150);

    // The MMR object as a one-strip TIFF, decoded by libtiff.
    const std::string g4 = box.dir() + "/g4.tif", none = box.dir() + "/none.tif";
    kv::test::ToolResult w = kv::test::run_tool(
        {kv::test::python(), "-c", vmz_oracle::kWrapG4Script, out + "/object" + image + ".bin", g4,
         std::to_string(doc.num(o + "width")), std::to_string(doc.num(o + "height"))});
    ASSERT_TRUE(w.ok()) << w.err;
    kv::test::ToolResult t = kv::test::run_tool({"tiffcp", "-c", "none", g4, none});
    ASSERT_TRUE(t.ok()) << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(kv::test::compare_with_scanimage_lineart(
                  kv::e2e::SandboxLetterPage(box, "Flatbed", "Gray", 1, 150), none, box.dir()),
              "");
}

} // namespace
