// A driverless network scanner that fails in the middle of a feeder batch,
// reached through SANE's escl backend, as modern network multifunction
// printers are. The scanner (tests/support/escl_scanner.py) listens on the
// loopback of a network namespace of the test's own and fails when the
// third page is asked for: it dies there, and the backend crashes inside
// its start (SIGSEGV); or it goes silent, and the backend waits for ever
// inside its start; or it says its feeder is empty, and goes silent at the
// backend's cancel that ends the batch. Each way the push-scan program keeps
// the two pages read whole, each the one scanimage reads from the same
// scanner: dead, or silent for a call's limit, the scanner is the device's
// failure, "Failed to import from the scanner." (4102); silent and SIGTERM,
// the program ends within seconds with "Failed to export the file." (4103).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/escl_scanner.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/private_namespace.h"
#include "tests/support/require_tools.h"
#include "tests/support/scanimage_page.h"

using kv::e2e::kShortSaneCallLimit;
using kv::e2e::PushScanSandbox;
using kv::test::EsclScanner;
using namespace std::chrono_literals;

namespace {

using Format = kv::e2e::PushScanButton;

constexpr int kPort = 8080;
constexpr int kDpi = 100;
constexpr int kSheets = 5;
constexpr int kWholePages = 2;

// How the press ended: its exit code and the seconds from the scanner's
// failure (or from the signal) to its end; written by the namespace for
// the test outside it.
struct Outcome {
    int exit_code = -1;
    double seconds = -1;
};

// Inside a network namespace of its own: scanimage's page from a sound
// scanner, then the failing one, the button pressed for a feeder batch in
// colour, and SIGTERM once the scanner has gone silent when `sigterm`. ""
// or what went wrong.
std::string PressOnAFailingScanner(const PushScanSandbox& box, const Format& f,
                                   EsclScanner::Fault fault, bool sigterm, const std::string& scan,
                                   Outcome* out) {
    if (std::string e = kv::test::private_loopback(); !e.empty())
        return e;
    {
        EsclScanner sound(box.dir() + "/sound.log", kPort, 1);
        if (std::string e = sound.Start(); !e.empty())
            return e;
        kv::test::ScanimagePage page;
        page.sane_config_dir = box.dir() + "/sane";
        page.device = "escl:http://127.0.0.1:" + std::to_string(kPort);
        page.source = "ADF";
        page.mode = "Color";
        page.depth = 0;
        page.dpi = kDpi;
        page.width_mm = 148;
        page.height_mm = 210;
        const kv::test::ToolResult r = kv::test::run_scanimage(page, scan);
        if (!r.ok())
            return "scanimage: " + r.err + sound.Log();
        sound.Stop();
    }
    EsclScanner scanner(box.dir() + "/scanner.log", kPort, kSheets, fault, kWholePages);
    if (std::string e = scanner.Start(); !e.empty())
        return e;
    const auto pressed =
        box.PressInBackground(f.guid, "escl:http://127.0.0.1:" + std::to_string(kPort));
    kv::test::BackgroundProcess& press = *pressed;
    if (!press.started())
        return "the dispatcher did not start";
    if (!scanner.WaitFor(fault == EsclScanner::Fault::Dies ? "dies" : "silent", 120s,
                         [&] { return press.running(); }))
        return "the press ended before the scanner failed (exit " +
               std::to_string(press.wait(0ms)) + ", messages " +
               kv::test::read_text(box.dir() + "/prompts.log") +
               "): " + kv::test::read_text(box.dir() + "/stderr.txt") + scanner.Log();
    const auto from = std::chrono::steady_clock::now();
    if (sigterm) {
        // The dispatcher has become the program (it executes it in its place).
        ::kill(press.pid(), SIGTERM);
    }
    out->exit_code = press.wait(sigterm ? 60s : kShortSaneCallLimit + 60s);
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    return "";
}

void PressOnAFailingScanner(const Format& f, EsclScanner::Fault fault, bool sigterm) {
    const bool dies = fault == EsclScanner::Fault::Dies;
    const char* what = dies                                  ? ", the scanner dies"
                       : fault == EsclScanner::Fault::Silent ? ", the scanner silent"
                                                             : ", the scanner silent at the end";
    SCOPED_TRACE(std::string(f.name) + what + (sigterm ? ", SIGTERM" : ""));
    PushScanSandbox box;
    box.UseEsclScanner(kPort);
    // The SIGTERM cases keep the real limit, so that only the signal can
    // end them soon.
    if (!sigterm)
        box.ShortenSaneCallLimit(kShortSaneCallLimit);
    box.WriteSettings(1, 0, kDpi, kv::e2e::kPaperA5, box.scans()); // feeder, colour
    const std::string scan = box.dir() + "/scan.ppm";
    const std::string answer = kv::test::run_in_private_namespace([&] {
        Outcome o;
        const std::string e = PressOnAFailingScanner(box, f, fault, sigterm, scan, &o);
        kv::test::write_text(box.dir() + "/outcome",
                             std::to_string(o.exit_code) + " " + std::to_string(o.seconds));
        return e;
    });
    ASSERT_EQ(answer, "");
    Outcome o;
    std::istringstream(kv::test::read_text(box.dir() + "/outcome")) >> o.exit_code >> o.seconds;
    const std::string err = kv::test::read_text(box.dir() + "/stderr.txt") + "the scanner:\n" +
                            kv::test::read_text(box.dir() + "/scanner.log");
    ASSERT_EQ(o.exit_code, 2) << "after " << o.seconds << " s: " << err;
    const double limit = std::chrono::duration<double>(kShortSaneCallLimit).count();
    if (sigterm) {
        EXPECT_EQ(box.Messages(), std::vector<int>{4103}) << err;
        EXPECT_LT(o.seconds, 15) << err;
    } else {
        EXPECT_EQ(box.Messages(), std::vector<int>{4102}) << err;
        // A silent scanner is waited for the limit (the call began just
        // before it went silent); a dead one need not be.
        if (!dies) {
            EXPECT_GT(o.seconds, limit - 3) << err;
        }
        EXPECT_LT(o.seconds, limit + 60) << err;
    }
    std::string error;
    const double jpeg_reference = kv::test::cjpeg_psnr(scan, 75, "2x1", box.dir(), &error);
    ASSERT_GT(jpeg_reference, 20.0) << error;
    EXPECT_EQ(
        kv::e2e::KeptColourPagesCheck(f, box.scans(), kWholePages, scan, jpeg_reference, box.dir()),
        "")
        << err;
}

class PushScanEsclE2E : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("scanimage", "qpdf", "pdfinfo", "pdfimages", "djpeg", "cjpeg");
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, for a network namespace";
        if (!kv::test::have_python_modules({"PIL"}))
            GTEST_SKIP() << "Pillow is not installed (scripts/setup.sh installs python3-pil)";
    }
};

TEST_F(PushScanEsclE2E, AScannerThatDiesAtTheThirdPageLeavesTheTwoWholePages) {
    for (const Format* f : {&kv::e2e::kBmpButton, &kv::e2e::kPdfButton})
        PressOnAFailingScanner(*f, EsclScanner::Fault::Dies, false);
}

TEST_F(PushScanEsclE2E, AScannerSilentAtTheThirdPageEndsAtTheLimitOrOnSigterm) {
    PressOnAFailingScanner(kv::e2e::kBmpButton, EsclScanner::Fault::Silent, false);
    PressOnAFailingScanner(kv::e2e::kPdfButton, EsclScanner::Fault::Silent, true);
}

// Three sheets are never scanned: the press must not end as if the batch
// were whole.
TEST_F(PushScanEsclE2E, AScannerSilentAtTheCancelAfterNoDocumentsEndsAtTheLimitOrOnSigterm) {
    for (const Format* f : {&kv::e2e::kBmpButton, &kv::e2e::kPdfButton})
        PressOnAFailingScanner(*f, EsclScanner::Fault::EmptyThenSilent, false);
    PressOnAFailingScanner(kv::e2e::kPdfButton, EsclScanner::Fault::EmptyThenSilent, true);
}

} // namespace
