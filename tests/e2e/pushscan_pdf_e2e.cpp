#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "pushscan_support.h"
#include "tests/support/files.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;
using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kPdf = "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}";

#define REQUIRE_TOOLS(...)                                                                         \
    for (const char* tool : {__VA_ARGS__}) {                                                       \
        if (!kv::test::have_tool(tool)) {                                                          \
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";            \
        }                                                                                          \
    }

// A page from `scanimage` with the sandbox's SANE setup.
std::string scanimage_page(const PushScanSandbox& box, const std::string& source,
                           const std::string& mode, int depth, int dpi, const std::string& out) {
    kv::test::ToolOptions o;
    o.env = {{"SANE_CONFIG_DIR", box.dir() + "/sane"}};
    kv::test::ToolResult r = kv::test::run_tool({"scanimage",
                                                 "-d",
                                                 "test:0",
                                                 "--source",
                                                 source,
                                                 "--mode",
                                                 mode,
                                                 "--depth",
                                                 std::to_string(depth),
                                                 "--resolution",
                                                 std::to_string(dpi),
                                                 "-l",
                                                 "0",
                                                 "-t",
                                                 "0",
                                                 "-x",
                                                 "215.9",
                                                 "-y",
                                                 "279.4",
                                                 "--format=pnm",
                                                 "-o",
                                                 out},
                                                o);
    return r.ok() ? std::string() : r.err;
}

// The header and samples of a binary PNM file (P4, P5 or P6).
struct Pnm {
    std::string magic;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;
};

Pnm read_pnm(const std::string& path) {
    std::vector<uint8_t> b = kv::test::read_bytes(path);
    Pnm p;
    size_t at = 0;
    // The next header token; '#' starts a comment up to the end of its line.
    auto token = [&]() {
        std::string t;
        while (at < b.size()) {
            char c = char(b[at]);
            if (c == '#') {
                while (at < b.size() && b[at] != '\n') {
                    ++at;
                }
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty()) {
                    break;
                }
                ++at;
            } else {
                t += c;
                ++at;
            }
        }
        return t;
    };
    p.magic = token();
    p.width = std::atoi(token().c_str());
    p.height = std::atoi(token().c_str());
    if (p.magic != "P4") {
        token();
    }
    ++at; // the one white-space byte before the samples
    if (at <= b.size()) {
        p.data.assign(b.begin() + long(at), b.end());
    }
    return p;
}

double psnr(const Pnm& a, const Pnm& b) {
    if (a.data.size() != b.data.size() || a.data.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.data.size(); ++i) {
        double d = double(a.data[i]) - double(b.data[i]);
        sum += d * d;
    }
    double mse = sum / double(a.data.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::string only_saved(const PushScanSandbox& box) {
    std::vector<std::string> saved = box.SavedFiles();
    return saved.size() == 1 ? box.scans() + "/" + saved[0] : std::string();
}

TEST(PushScanPdfE2E, TenFeederPagesIntoOneDocumentOfJpegPages) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "pdfimages", "pdftoppm", "python3", "scanimage", "cjpeg",
                  "djpeg");
    PushScanSandbox box;
    box.UseSaneTestScanner({"test-picture \"Color pattern\""}, true);
    box.WriteSettings(1, 0, 100, 3, box.scans()); // feeder, colour, 100 dpi, Letter
    RunResult r = box.Press(kPdf);
    ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty());
    std::vector<std::string> saved = box.SavedFiles();
    ASSERT_EQ(saved.size(), 1u) << r.stderr_text;
    EXPECT_EQ(saved[0].size(), std::string("yyMMddhhmmss-001.pdf").size());
    EXPECT_EQ(saved[0].substr(12), "-001.pdf");
    std::string path = box.scans() + "/" + saved[0];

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
        EXPECT_EQ(row.width, 850);
        EXPECT_EQ(row.color + " " + std::to_string(row.components) + " " +
                      std::to_string(row.bits) + " " + row.encoding,
                  "rgb 3 8 jpeg");
        EXPECT_EQ(row.x_ppi, 100);
    }
    // Each page renders at the size of its scan.
    EXPECT_EQ(kv::test::pdf_render_check(path, 100, sizes), "");

    // Against libjpeg-turbo coding the same scan at the same quality.
    std::string scan = box.dir() + "/scan.ppm";
    ASSERT_EQ(scanimage_page(box, "Automatic Document Feeder", "Color", 8, 100, scan), "");
    kv::test::ToolResult c = kv::test::run_tool(
        {"cjpeg", "-quality", "75", "-sample", "2x1", "-outfile", box.dir() + "/ref.jpg", scan});
    ASSERT_TRUE(c.ok()) << c.err;
    ASSERT_TRUE(kv::test::run_tool(
                    {"djpeg", "-pnm", "-outfile", box.dir() + "/ref.ppm", box.dir() + "/ref.jpg"})
                    .ok());
    Pnm original = read_pnm(scan);
    double reference = psnr(original, read_pnm(box.dir() + "/ref.ppm"));
    ASSERT_GT(reference, 20.0);
    ASSERT_TRUE(kv::test::run_tool({"pdfimages", "-all", path, box.dir() + "/img"}).ok());
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/img-%03d.jpg", i);
        std::string ppm = box.dir() + name + std::string(".ppm");
        kv::test::ToolResult d =
            kv::test::run_tool({"djpeg", "-pnm", "-outfile", ppm, box.dir() + name});
        ASSERT_TRUE(d.ok()) << d.err;
        EXPECT_EQ(d.err, "");
        double ours = psnr(original, read_pnm(ppm));
        EXPECT_GE(ours, reference - 0.3)
            << "page " << i + 1 << ": " << ours << " dB against " << reference << " dB";
    }
}

TEST(PushScanPdfE2E, LineArtIsStoredBitForBit) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "pdfimages", "python3", "scanimage");
    PushScanSandbox box;
    box.UseSaneTestScanner({"test-picture \"Color pattern\""});
    box.WriteSettings(0, 3, 150, 3, box.scans()); // glass, line art, 150 dpi, Letter
    RunResult r = box.Press(kPdf);
    ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty());
    std::string path = only_saved(box);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "");
    std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].color + " " + std::to_string(rows[0].components) + " " +
                  std::to_string(rows[0].bits) + " " + rows[0].encoding,
              "gray 1 1 image");
    EXPECT_EQ(rows[0].x_ppi, 150);

    std::string scan = box.dir() + "/scan.pbm";
    ASSERT_EQ(scanimage_page(box, "Flatbed", "Gray", 1, 150, scan), "");
    ASSERT_TRUE(kv::test::run_tool({"pdfimages", path, box.dir() + "/bits"}).ok());
    Pnm expected = read_pnm(scan);
    Pnm got = read_pnm(box.dir() + "/bits-000.pbm");
    EXPECT_EQ(expected.magic, "P4");
    EXPECT_EQ(got.width, expected.width);
    EXPECT_EQ(got.height, expected.height);
    // Pixels only: the bits that pad a row to a whole byte are not part of
    // the image.
    const size_t row = size_t(expected.width + 7) / 8;
    const uint8_t last = uint8_t(0xFF << ((8 - expected.width % 8) % 8));
    ASSERT_EQ(got.data.size(), expected.data.size());
    size_t differ = 0;
    for (size_t i = 0; i < expected.data.size(); ++i) {
        uint8_t mask = i % row == row - 1 ? last : 0xFF;
        differ += ((got.data[i] ^ expected.data[i]) & mask) != 0;
    }
    EXPECT_EQ(differ, 0u) << "bytes whose pixels differ from the scan's";
}

TEST(PushScanPdfE2E, FullDiskLeavesNoFileAndEndsWith4103) {
    REQUIRE_TOOLS("python3");
    PushScanSandbox box;
    box.UseSaneTestScanner({"test-picture \"Color pattern\""}, true);
    box.WriteSettings(1, 0, 100, 3, box.scans());
    // Files may grow to 64 KiB: the first page of a colour document does not
    // fit. Writes beyond fail with EFBIG, as on a full disk.
    const char* limit = "import os, resource, signal, sys\n"
                        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
                        "resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))\n"
                        "os.execv(sys.argv[1], sys.argv[1:])\n";
    RunResult r = box.Run({"/usr/bin/python3", "-c", limit, box.dispatcher(), "test:0", kPdf});
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_EQ(box.Messages(), std::vector<int>{4103});
    EXPECT_TRUE(box.SavedFiles().empty());
}

} // namespace
