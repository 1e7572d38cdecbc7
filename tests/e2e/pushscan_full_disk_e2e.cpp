// A real full disk: the scans folder is a small tmpfs, mounted in a private
// mount namespace, that holds two pages and a half. The TIFF event keeps one
// file with the two complete pages, the BMP event its two files; neither
// keeps the partial third page, and both report "Failed to export the
// file." (4103). A Vmz document on a tmpfs without room for one page is not
// kept at all, nor is a PDF or Vmz document over a file size limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/formats/tests/vmz_oracle_support.h"
#include "pushscan_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/page_generator.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/pnm.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
constexpr const char* kTiff = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";
constexpr const char* kPdf = "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}";
constexpr const char* kVmz = "{38B94A1D-5D85-420B-3ADB-E9C003DD4049}";

// Runs in the namespace: mounts a tmpfs of $6 over the scans folder ($1),
// runs the dispatcher ($3 $4 $5), and copies what it left into $2 before the
// mount goes with the namespace.
constexpr const char* kInNamespace =
    "mount -t tmpfs -o size=$6,mode=0700 kv-full \"$1\" || exit 97\n"
    "\"$3\" \"$4\" \"$5\"; rc=$?\n"
    "for f in \"$1\"/* \"$1\"/.[!.]*; do [ -e \"$f\" ] && cp -p \"$f\" \"$2\"/; done\n"
    "exit $rc\n";

// The unshare command that gives a private mount namespace, or empty.
std::vector<std::string> Unshare() {
    if (!kv::test::have_tool("unshare"))
        return {};
    std::vector<std::string> cmd = {"unshare", ::geteuid() == 0 ? "-m" : "-rm"};
    std::vector<std::string> probe = cmd;
    probe.insert(probe.end(), {"sh", "-c",
                               "mount -t tmpfs -o size=4k kv-probe /mnt 2>/dev/null || "
                               "mount -t tmpfs -o size=4k kv-probe /tmp"});
    return kv::test::run_tool(probe).ok() ? cmd : std::vector<std::string>{};
}

std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The dispatcher pressing `button` with the scans folder on a tmpfs of
// `size`; what it left there is copied into `kept`.
RunResult PressOnTmpfs(const PushScanSandbox& box, std::vector<std::string> unshare,
                       const char* button, const std::string& size, const std::string& kept) {
    fs::create_directories(kept);
    unshare.insert(unshare.end(), {"/bin/sh", "-c", kInNamespace, "sh", box.scans(), kept,
                                   box.dispatcher(), "test:0", button, size});
    // Run() spawns by path.
    unshare[0] = "/usr/bin/unshare";
    return box.Run(unshare);
}

// `n` gray 400 x 400 pages in the scripted source's feeder, scanned at
// 100 dpi; their files.
std::vector<std::string> FeedGrayPages(PushScanSandbox& box, int n) {
    std::vector<std::string> script, pages;
    std::string pending = "pending";
    for (int i = 0; i < n; ++i) {
        pages.push_back(box.WriteGrayPage("p" + std::to_string(i) + ".pgm", 400, 400, i));
        script.push_back("page " + pages.back());
        pending += " " + std::to_string(n - 1 - i);
    }
    script.push_back(pending);
    box.UseScriptedSource(script);
    box.WriteSettings(1, 1, 100, 3, box.scans()); // feeder, gray, 100 dpi, Letter
    return pages;
}

void ExpectSamePixels(const std::string& saved, int page, const std::string& scanned) {
    kv::test::PillowPage ours = kv::test::pillow_read(saved, page);
    kv::test::PillowPage scan = kv::test::pillow_read(scanned);
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_TRUE(scan.ok) << scan.error;
    EXPECT_EQ(ours.width, scan.width);
    EXPECT_EQ(ours.height, scan.height);
    EXPECT_TRUE(ours.bytes == scan.bytes) << saved << " page " << page + 1 << " differs";
}

TEST(PushScanFullDiskE2E, CompletePagesSurviveADiskThatFillsOnPageThree) {
    const std::vector<std::string> unshare = Unshare();
    if (unshare.empty())
        GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare -m / -rm refused)";
    const bool pillow = kv::test::have_python_modules({"PIL"});
    for (const char* button : {kTiff, kBmp}) {
        const bool tiff = button == kTiff;
        SCOPED_TRACE(tiff ? "TIFF" : "BMP");
        PushScanSandbox box;
        // Three 400 x 400 gray pages of 160 kB each on 400 KiB.
        const std::vector<std::string> pages = FeedGrayPages(box, 3);
        const std::string out = box.dir() + "/kept";
        RunResult r = PressOnTmpfs(box, unshare, button, "400k", out);
        ASSERT_NE(r.exit_code, 97) << "tmpfs not mounted: " << r.stderr_text;
        EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
        std::vector<int> shown = box.Messages();
        EXPECT_NE(std::find(shown.begin(), shown.end(), 4103), shown.end()) << r.stderr_text;
        std::vector<std::string> kept = Files(out);
        ASSERT_EQ(kept.size(), tiff ? 1u : 2u) << r.stderr_text;
        if (tiff) {
            const std::string file = out + "/" + kept[0];
            EXPECT_EQ(kept[0].substr(12), "-001.tif");
            if (kv::test::have_tool("tiffinfo")) {
                kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", file});
                EXPECT_EQ(info.exit_code, 0) << info.err;
                EXPECT_EQ(info.err, "");
                size_t directories = 0;
                for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
                     at = info.out.find("TIFF Directory", at + 1))
                    ++directories;
                EXPECT_EQ(directories, 2u) << info.out;
            }
            if (pillow) {
                EXPECT_EQ(kv::test::pillow_read(file).pages, 2);
                for (int p = 0; p < 2; ++p)
                    ExpectSamePixels(file, p, pages[static_cast<size_t>(p)]);
            }
        } else {
            EXPECT_EQ(kept[0].substr(12), "-001.bmp");
            EXPECT_EQ(kept[1].substr(12), "-002.bmp");
            if (pillow)
                for (size_t p = 0; p < 2; ++p)
                    ExpectSamePixels(out + "/" + kept[p], 0, pages[p]);
        }
    }
}

// A PDF or Vmz document whose first colour page passes the file size limit
// (writes beyond it fail as on a full disk) is not kept, and the program
// shows "Failed to export the file." (4103) once.
TEST(PushScanFullDiskE2E, ADocumentOverTheFileSizeLimitLeavesNoFileAndEndsWith4103) {
    REQUIRE_TOOLS("python3");
    for (const char* guid : {kPdf, kVmz}) {
        SCOPED_TRACE(guid);
        PushScanSandbox box;
        RunResult r = box.PressColourPageOverFileSizeLimit(guid);
        EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
        EXPECT_EQ(box.Messages(), std::vector<int>{4103});
        EXPECT_TRUE(box.SavedFiles().empty());
    }
}

// One page of memory holds the document's header but no page: the Vmz
// document, with no complete page to end at, is removed, and the program
// shows "Failed to export the file." (4103) once.
TEST(PushScanFullDiskE2E, AVmzDocumentWithoutRoomForAPageLeavesNoFile) {
    const std::vector<std::string> unshare = Unshare();
    if (unshare.empty())
        GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare -m / -rm refused)";
    PushScanSandbox box;
    FeedGrayPages(box, 2);
    const std::string out = box.dir() + "/kept";
    RunResult r = PressOnTmpfs(box, unshare, kVmz, "4k", out);
    ASSERT_NE(r.exit_code, 97) << "tmpfs not mounted: " << r.stderr_text;
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_EQ(box.Messages(), std::vector<int>{4103}) << r.stderr_text;
    EXPECT_EQ(Files(out), std::vector<std::string>{}) << r.stderr_text;
}

// `n` scanned-looking gray 800 x 800 pages in the feeder; JPEG pages of
// them take tens of kilobytes, so that a disk's room is counted in pages.
void FeedScannedPages(PushScanSandbox& box, int n) {
    std::vector<std::string> script;
    std::string pending = "pending";
    for (int i = 0; i < n; ++i) {
        const std::string page = box.dir() + "/s" + std::to_string(i) + ".pgm";
        kv::test::write_pnm(page, 800, 800, 1, kv::test::make_page(800, 800, 1, uint32_t(i + 1)));
        script.push_back("page " + page);
        pending += " " + std::to_string(n - 1 - i);
    }
    script.push_back(pending);
    box.UseScriptedSource(script);
    box.WriteSettings(1, 1, 100, 3, box.scans()); // feeder, gray, 100 dpi, Letter
}

// The pages the format's peer reads in the file, -1 when it does not read it whole.
int PeerPages(const char* button, const std::string& path, std::string* why) {
    if (button == kTiff) {
        kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
        *why = info.err;
        if (info.exit_code != 0 || !info.err.empty())
            return -1;
        int n = 0;
        for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
             at = info.out.find("TIFF Directory", at + 1))
            ++n;
        return n;
    }
    if (button == kPdf) {
        kv::test::ToolResult check = kv::test::run_tool({"qpdf", "--check", path});
        *why = check.out + check.err;
        return check.ok() ? std::atoi(kv::test::pdf_info_field(path, "Pages").c_str()) : -1;
    }
    vmz_oracle::Result doc = vmz_oracle::read(path);
    *why = doc.error;
    return doc.ok ? int(doc.num("pages")) : -1;
}

// A disk full at half a page and at two pages and a half, for every
// document: half a page leaves no file; two and a half leave the document of
// its two complete pages, which its peer reads whole (tiffinfo -D, qpdf
// --check, the Vmz tests' reader). Both say "Failed to export the file."
TEST(PushScanFullDiskE2E, DocumentsEndAtTheirLastCompletePage) {
    const std::vector<std::string> unshare = Unshare();
    if (unshare.empty())
        GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare -m / -rm refused)";
    for (const char* button : {kTiff, kPdf, kVmz}) {
        const std::string format = button == kTiff ? "TIFF" : button == kPdf ? "PDF" : "Vmz";
        SCOPED_TRACE(format);
        // The document's size after one, two and three pages on a roomy disk.
        std::vector<uintmax_t> sizes;
        for (int n = 1; n <= 3; ++n) {
            PushScanSandbox box;
            FeedScannedPages(box, n);
            RunResult r = box.Press(button);
            ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
            const std::string saved = box.OnlySavedFile();
            ASSERT_FALSE(saved.empty()) << r.stderr_text;
            sizes.push_back(fs::file_size(saved));
        }
        const struct {
            const char* what;
            uintmax_t room;
            int pages;
        } fills[] = {
            {"half a page", sizes[0] / 2, 0},
            {"two pages and a half", sizes[1] + (sizes[2] - sizes[1]) / 2, 2},
        };
        for (const auto& fill : fills) {
            SCOPED_TRACE(fill.what);
            PushScanSandbox box;
            FeedScannedPages(box, 3);
            const std::string out = box.dir() + "/kept";
            RunResult r = PressOnTmpfs(box, unshare, button,
                                       std::to_string((fill.room + 1023) / 1024) + "k", out);
            ASSERT_NE(r.exit_code, 97) << "tmpfs not mounted: " << r.stderr_text;
            EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
            std::vector<int> shown = box.Messages();
            EXPECT_NE(std::find(shown.begin(), shown.end(), 4103), shown.end()) << r.stderr_text;
            const std::vector<std::string> kept = Files(out);
            if (fill.pages == 0) {
                EXPECT_TRUE(kept.empty()) << r.stderr_text;
                continue;
            }
            ASSERT_EQ(kept.size(), 1u) << r.stderr_text;
            std::string why;
            EXPECT_EQ(PeerPages(button, out + "/" + kept[0], &why), fill.pages)
                << kept[0] << ": " << why;
        }
    }
}

} // namespace
