// The push-scan road's use of the machine, checked without timing: a 300-dpi
// colour page from SANE's test scanner saved as BMP equals scanimage's page
// pixel for pixel, the program holds the page about once (peak resident
// memory), and it writes the page without a seek or a file status call per
// row (strace's count of the system calls).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/scanimage_page.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
// An event the program refuses before it opens the source: its run is the
// program's own start and end, without a page.
constexpr const char* kRefused = "{00000000-5D82-420B-3ADB-E9C003DD4049}";

constexpr int kDpi = 300;
// A Letter page at 300 dpi, 24 bits per pixel (the test scanner's is a few
// rows shorter).
constexpr long long kPageBytes = 2551LL * 3300 * 3;

void SetUpColourPage(PushScanSandbox& box) {
    box.UseSaneTestScanner({"test-picture \"Color pattern\""});
    box.WriteSettings(0, 0, kDpi, 3, box.scans()); // glass, colour, 300 dpi, Letter
}

// Calls per system call name from `strace -c`'s summary table.
std::map<std::string, long> SyscallCounts(const std::string& summary) {
    std::map<std::string, long> counts;
    std::istringstream in(summary);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) {
            f.push_back(w);
        }
        // "% time seconds usecs/call calls [errors] syscall"
        if (f.size() < 5 || f[0].find_first_not_of("0123456789.") != std::string::npos) {
            continue;
        }
        counts[f.back()] = std::atol(f[3].c_str());
    }
    return counts;
}

// Peak resident memory in kilobytes of the dispatcher and the program it
// waited for, as GNU time reports it; -1 when it could not be measured.
long PeakKilobytes(const PushScanSandbox& box, const std::string& guid, int* exit_code) {
    const std::string out = box.dir() + "/time.txt";
    RunResult r =
        box.Run({"/usr/bin/time", "-f", "%M", "-o", out, box.dispatcher(), "test:0", guid});
    *exit_code = r.exit_code;
    // GNU time puts "Command exited with non-zero status N" before the
    // figure; the figure is the last line.
    std::ifstream in(out);
    long kb = -1;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            kb = std::atol(line.c_str());
        }
    }
    return kb;
}

TEST(PushScanRoadE2E, ColourPageAt300DpiEqualsScanimagesPixelForPixel) {
    PushScanSandbox box;
    SetUpColourPage(box);
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
    std::vector<std::string> saved = box.SavedFiles();
    ASSERT_EQ(saved.size(), 1u) << r.stderr_text;

    const std::string pnm = box.dir() + "/scanimage.pnm";
    const kv::test::ToolResult s =
        kv::test::run_scanimage(kv::e2e::SandboxLetterPage(box, "Flatbed", "Color", 8, kDpi), pnm);
    ASSERT_TRUE(s.ok()) << s.err;

    // Pillow reads both: the same size, no pixel apart, the scan's resolution.
    const char* compare = "import sys\nfrom PIL import Image, ImageChops\n"
                          "a = Image.open(sys.argv[1]); b = Image.open(sys.argv[2])\n"
                          "same = a.size == b.size and a.mode == 'RGB' and "
                          "ImageChops.difference(a, b.convert('RGB')).getbbox() is None\n"
                          "print('same' if same else 'differ', a.size[0], a.size[1], "
                          "round(a.info.get('dpi', (0, 0))[0]))\n";
    kv::test::ToolResult v =
        kv::test::run_tool({"/usr/bin/python3", "-c", compare, box.scans() + "/" + saved[0], pnm});
    ASSERT_TRUE(v.ok()) << v.err;
    EXPECT_EQ(v.out.substr(0, 5), "same ") << v.out;
    EXPECT_EQ(v.out.substr(v.out.size() - 5), " 300\n") << v.out;
}

TEST(PushScanRoadE2E, OnePageIsHeldAboutOnce) {
    // The program's own footprint (libraries, toolkit) is measured on a run
    // without a page; a page may add at most two pages and 10 MB to it.
    PushScanSandbox idle;
    idle.UseSaneTestScanner({});
    idle.WriteSettings(0, 0, kDpi, 3, idle.scans());
    int code = 0;
    const long base = PeakKilobytes(idle, kRefused, &code);
    ASSERT_GT(base, 0) << "GNU time did not report";

    PushScanSandbox box;
    SetUpColourPage(box);
    const long peak = PeakKilobytes(box, kBmp, &code);
    ASSERT_EQ(code, 2);
    ASSERT_EQ(box.SavedFiles().size(), 1u);
    const long page_kb = long(kPageBytes / 1024);
    EXPECT_LE(peak - base, 2 * page_kb + 10 * 1024) << "peak " << peak << " kB, without a page "
                                                    << base << " kB, one page " << page_kb << " kB";
}

TEST(PushScanRoadE2E, OnePageIsWrittenWithoutASeekOrStatusCallPerRow) {
    PushScanSandbox box;
    SetUpColourPage(box);
    const std::string summary = box.dir() + "/strace.txt";
    RunResult r =
        box.Run({"/usr/bin/strace", "-f", "-c", "-o", summary, box.dispatcher(), "test:0", kBmp});
    ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
    ASSERT_EQ(box.SavedFiles().size(), 1u);
    std::map<std::string, long> calls = SyscallCounts(kv::test::read_text(summary));
    ASSERT_FALSE(calls.empty()) << kv::test::read_text(summary);
    const long rows = 3300;
    EXPECT_LT(calls["lseek"], 100);
    // Starting the program states some hundred files (its libraries, the
    // settings); a call per row would be thousands.
    const long status_calls =
        calls["fstat"] + calls["newfstatat"] + calls["fstatat64"] + calls["statx"] + calls["stat"];
    EXPECT_LT(status_calls, rows / 4) << kv::test::read_text(summary);
    EXPECT_LT(calls["write"], rows / 4) << kv::test::read_text(summary);
}

} // namespace
