// SIGTERM, SIGINT or SIGHUP sent to the push-scan program while SANE's test
// backend reads a feeder batch. That backend's reader thread puts SIGTERM
// back to its default action at the start of every frame, for the whole
// process, as threads of many backends do with the signals they fear; the
// program's answer to the three signals must hold all the same: the event
// ends after the page being read, "Failed to export the file." (4103), exit
// 2, and one document of every page read whole, each the scanner's.
//
// The moment comes from the reads: the backend hands each frame over through
// a pipe, at the pace of its read delay, so the characters read so far tell
// which page the program is in.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/require_tools.h"

using kv::e2e::PushScanSandbox;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Format = kv::e2e::PushScanButton;

constexpr int kDpi = 150;
// A5 at 150 dpi in colour: 874 x 1240 pixels.
constexpr long long kPageBytes = 874LL * 1240 * 3;

// The backend's frames in reads of 64 KiB, each after 20 ms: about a second
// a page, so that a signal meant for the middle of a page lands in it.
const std::vector<std::string> kTestConf = {"test-picture \"Color pattern\"", "read-limit true",
                                            "read-limit-size 65536", "read-delay true",
                                            "read-delay-duration 20000"};

// Beyond the frames, what the program reads on its way (its settings, its
// language file, the backend's configuration): well below a page.
constexpr long long kOtherReads = 1 << 20;

struct Signal {
    int number;
    const char* name;
};

const Signal kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// Pages begun once the program has read `chars`: the page it is in counts.
int PagesBegun(long long chars) {
    return int((chars + kPageBytes - 1) / kPageBytes);
}

void SignalInPageThree(const Format& f) {
    // The scanner's page, as scanimage reads it with the same setup.
    PushScanSandbox reference;
    reference.UseSaneTestScanner(kTestConf, true);
    kv::test::ScanimagePage page =
        kv::e2e::SandboxLetterPage(reference, "Automatic Document Feeder", "Color", 8, kDpi);
    page.width_mm = 148;
    page.height_mm = 210;
    const std::string scan = reference.dir() + "/scan.ppm";
    std::string error;
    const double jpeg_reference =
        kv::test::scanimage_cjpeg_psnr(page, scan, 75, "2x1", reference.dir(), &error);
    ASSERT_GT(jpeg_reference, 20.0) << error;
    ASSERT_GT(fs::file_size(scan), size_t(kPageBytes)) << "scanimage's page is not A5";

    for (const Signal& s : kSignals) {
        SCOPED_TRACE(std::string(f.name) + ", " + s.name);
        PushScanSandbox box;
        box.UseSaneTestScanner(kTestConf, true);
        box.WriteSettings(1, 0, kDpi, kv::e2e::kPaperA5, box.scans()); // feeder, colour
        const auto pressed = box.PressInBackground(f.guid, "test:0");
        kv::test::BackgroundProcess& press = *pressed;
        ASSERT_TRUE(press.started());
        // The dispatcher becomes the program (it executes it in its place).
        const pid_t pid = press.pid();
        long long before = 0;
        for (auto until = std::chrono::steady_clock::now() + 120s;;
             std::this_thread::sleep_for(10ms)) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the third page never came";
            ASSERT_TRUE(press.running())
                << "ended by itself: " << kv::test::read_text(box.dir() + "/stderr.txt");
            before = kv::e2e::ScanReadChars(pid);
            if (before >= kPageBytes * 5 / 2)
                break;
        }
        ASSERT_EQ(::kill(pid, s.number), 0);
        const long long after = kv::e2e::ScanReadChars(pid);
        const int exit_code = press.wait(120s);
        const std::string err = kv::test::read_text(box.dir() + "/stderr.txt");
        EXPECT_EQ(exit_code, 2) << err;
        EXPECT_EQ(box.Messages(), std::vector<int>{4103}) << err;
        // The page being read when the signal came is finished and kept:
        // the third, unless this test was held up past a page's end
        // between the two looks at the program.
        const int least = PagesBegun(before - kOtherReads);
        const int most = after < 0 ? least + 1 : PagesBegun(after);
        std::string why;
        int kept = least;
        for (; kept <= most; ++kept) {
            why = kv::e2e::KeptColourPagesCheck(f, box.scans(), kept, scan, jpeg_reference,
                                                box.dir());
            if (why.empty())
                break;
        }
        EXPECT_EQ(why, "") << "pages " << least << " to " << most << ": " << err;
    }
}

class PushScanBackendSignalsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("scanimage", "qpdf", "pdfinfo", "pdfimages", "djpeg", "cjpeg", "tiffinfo");
        if (!kv::test::have_python_modules({"PIL"}))
            GTEST_SKIP() << "Pillow is not installed (scripts/setup.sh installs python3-pil)";
    }
};

TEST_F(PushScanBackendSignalsE2E, ASignalInPageThreeKeepsAPdfOfTheWholePages) {
    SignalInPageThree(kv::e2e::kPdfButton);
}

TEST_F(PushScanBackendSignalsE2E, ASignalInPageThreeKeepsATiffOfTheWholePages) {
    SignalInPageThree(kv::e2e::kTiffButton);
}

} // namespace
