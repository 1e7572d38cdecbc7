/*
 * Presses the PDF button in a sandbox and judges the saved document from outside, with qpdf,
 * poppler's tools and a reference scan. Each test first checks the file's structure, then the
 * listed properties of its page images, and last the pixels pulled out with pdfimages. Colour
 * pages are lossy, so they are held to a signal-to-noise figure, while line art is compared with
 * scanimage's own bits. The helpers return an empty string for success, except the press, where an
 * empty path means failure and the reason is in why.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "pushscan_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/lineart_scan_check.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"

using kv::e2e::PushScanSandbox;

namespace {

constexpr const char* kPdf = "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}";

TEST(PushScanPdfE2E, TenFeederPagesIntoOneDocumentOfJpegPages) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "pdfimages", "pdftoppm", "python3", "scanimage", "cjpeg",
                  "djpeg");
    PushScanSandbox box;
    std::string why;
    const std::string path = box.PressForFeederColourDocument(kPdf, "pdf", &why);
    ASSERT_NE(path, "") << why;

    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "");
    EXPECT_EQ(kv::test::pdf_info_field(path, "Pages"), "10");
    EXPECT_EQ(kv::test::pdf_info_field(path, "Creator"),
              "RST3.7.2.1(with static runtime-lib)-kovl - ZT Pelvorant M5570 QD Scanner");
    std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
    ASSERT_EQ(rows.size(), 10u);
    std::vector<std::pair<int, int>> sizes;
    for (const kv::test::PdfImageRow& row : rows) {
        sizes.emplace_back(row.width, row.height);
        // 8.5 inches at 100 dpi give 850 pixels; the height is not fixed here but goes into sizes
        // for the render check.
        EXPECT_EQ(row.width, 850);
        EXPECT_EQ(row.color + " " + std::to_string(row.components) + " " +
                      std::to_string(row.bits) + " " + row.encoding,
                  "rgb 3 8 jpeg");
        EXPECT_EQ(row.x_ppi, 100);
    }
    // Each page renders at the size of its scan.
    EXPECT_EQ(kv::test::pdf_render_check(path, 100, sizes), "");

    // Against libjpeg-turbo coding the same scan at the same quality.
    const std::string scan = box.dir() + "/scan.ppm";
    std::string error;
    // This call comes before the loop because every page is measured against scan. The 20 dB floor
    // stops a failed or poor reference from making the comparison below pass for nothing.
    const double reference = kv::e2e::FeederColourJpegReference(box, 100, scan, &error);
    ASSERT_GT(reference, 20.0) << error;
    // With -all the JPEG streams come out as stored, so the loss measured is that of the
    // document's own coding.
    ASSERT_TRUE(kv::test::run_tool({"pdfimages", "-all", path, box.dir() + "/img"}).ok());
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/img-%03d.jpg", i);
        const double ours = kv::test::djpeg_psnr(box.dir() + name, scan,
                                                 box.dir() + name + std::string(".ppm"), &error);
        // With a reference of 35.0 dB, a page passes from 34.7 dB up.
        EXPECT_GE(ours, reference - 0.3)
            << "page " << i + 1 << ": " << ours << " dB against " << reference << " dB " << error;
    }
}

TEST(PushScanPdfE2E, LineArtIsStoredBitForBit) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "pdfimages", "python3", "scanimage");
    if (!kv::test::have_python_modules({"PIL", "numpy"}))
        GTEST_SKIP() << "Pillow or numpy missing";
    PushScanSandbox box;
    std::string why;
    const std::string path = box.PressForLineArtDocument(kPdf, "pdf", &why);
    ASSERT_NE(path, "") << why;
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "");
    std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].color + " " + std::to_string(rows[0].components) + " " +
                  std::to_string(rows[0].bits) + " " + rows[0].encoding,
              "gray 1 1 image");
    EXPECT_EQ(rows[0].x_ppi, 150);

    // Without -all a one-bit image is written as PBM, hence bits-000.pbm for the only page.
    ASSERT_TRUE(kv::test::run_tool({"pdfimages", path, box.dir() + "/bits"}).ok());
    EXPECT_EQ(kv::test::compare_with_scanimage_lineart(
                  kv::e2e::SandboxLetterPage(box, "Flatbed", "Gray", 1, 150),
                  box.dir() + "/bits-000.pbm", box.dir()),
              "");
}

} // namespace
