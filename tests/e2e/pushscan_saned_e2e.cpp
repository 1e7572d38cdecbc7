// A shared scanner that goes away in the middle of a feeder batch. SANE's
// test scanner is served by saned on the loopback of a network namespace of
// the test's own (the net backend reaches port 6566 only, and tests side by
// side each have theirs), and the push-scan program reaches it through
// SANE's net backend, as a scanner on another computer, or the one scanbd
// watches, is reached. Partway into the third page saned is killed, or its
// connection process stopped, as when a network goes away without a word.
// The program ends by itself with "Failed to import from the scanner."
// (4102), or on SIGTERM within seconds with "Failed to export the file."
// (4103), and keeps every page read whole, each equal to the scanner's;
// nothing cut off or temporary stays in the folder.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/twain/sources/sane_call_wait.h"
#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/pnm.h"
#include "tests/support/private_namespace.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/saned_server.h"
#include "tests/support/scanimage_page.h"

using kv::e2e::PushScanSandbox;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Format = kv::e2e::PushScanButton;
constexpr const Format& kBmp = kv::e2e::kBmpButton;
constexpr const Format& kTiff = kv::e2e::kTiffButton;
constexpr const Format& kPdf = kv::e2e::kPdfButton;

constexpr int kDpi = 100;
// The pages read whole before saned goes: it goes halfway into the next.
constexpr int kWholePages = 2;

enum class Fault {
    None,         // no saned at all
    Kill,         // saned and its connection process killed
    Stop,         // the connection process stopped, and left so
    StopThenTerm, // stopped, then SIGTERM to the program
};

// saned serving SANE's test scanner on the net backend's port, its feeder's
// colour pages held back a little, so that the program keeps up with it and
// what saned has sent is what the program has.
class Saned : public kv::test::SanedServer {
public:
    explicit Saned(std::string dir)
        : SanedServer(std::move(dir), 6566,
                      {"test-picture \"Color pattern\"", "read-limit true", "read-limit-size 32768",
                       "read-delay true", "read-delay-duration 20000"}) {}
};

// The push-scan program started by the dispatcher.
pid_t Kestrowe() {
    for (const auto& e : fs::directory_iterator("/proc")) {
        if (kv::test::read_text(e.path().string() + "/comm") == "kestrowe\n")
            return pid_t(std::stol(e.path().filename().string()));
    }
    return 0;
}

// How the press ended: its exit code and the seconds from the fault to its
// end, written by the namespace for the test outside it.
struct Outcome {
    int exit_code = -1;
    double seconds = -1;
};

// Inside a network namespace of its own: saned (but for Fault::None), the
// button pressed for a feeder batch in colour, and the fault once saned has
// sent half of the third page. "" or what went wrong.
std::string PressAndFail(const PushScanSandbox& box, Saned& saned, const Format& f, Fault fault,
                         long long page_bytes, Outcome* out) {
    if (std::string e = kv::test::private_loopback(); !e.empty())
        return e;
    if (fault != Fault::None)
        if (std::string e = saned.Start(); !e.empty())
            return e;
    const auto pressed = box.PressInBackground(f.guid, "net:127.0.0.1:test:0");
    kv::test::BackgroundProcess& press = *pressed;
    if (!press.started())
        return "the dispatcher did not start";
    auto faulted = std::chrono::steady_clock::now();
    if (fault != Fault::None) {
        const long long cut = page_bytes * kWholePages + page_bytes / 2;
        pid_t connection = 0;
        for (auto until = faulted + 120s;; std::this_thread::sleep_for(2ms)) {
            if (std::chrono::steady_clock::now() > until)
                return "saned never sent two and a half pages";
            if (!press.running())
                return "the press ended before the fault (exit " + std::to_string(press.wait(0ms)) +
                       ", messages " + kv::test::read_text(box.dir() + "/prompts.log") +
                       "): " + kv::test::read_text(box.dir() + "/stderr.txt") +
                       kv::test::read_text(saned.log());
            connection = saned.Connection();
            if (connection != 0 && kv::test::SanedServer::Sent(connection) >= cut)
                break;
        }
        if (fault == Fault::Kill)
            saned.Kill(connection);
        else
            ::kill(connection, SIGSTOP);
        faulted = std::chrono::steady_clock::now();
        if (fault == Fault::StopThenTerm) {
            // A moment for the program to take what saned sent before it
            // stopped; whether it still does or already waits for more, the
            // signal must end it within seconds.
            std::this_thread::sleep_for(3s);
            const pid_t kestrowe = Kestrowe();
            if (kestrowe == 0)
                return "no kestrowe to end";
            faulted = std::chrono::steady_clock::now();
            ::kill(kestrowe, SIGTERM);
        }
    }
    out->exit_code = press.wait(240s);
    out->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - faulted).count();
    if (out->exit_code < 0) {
        if (pid_t kestrowe = Kestrowe(); kestrowe != 0)
            ::kill(kestrowe, SIGKILL);
        press.kill();
    }
    return "";
}

// The batch pressed with `fault` in a namespace, checked from outside it.
void PressOverSaned(const Format& f, Fault fault) {
    PushScanSandbox box;
    box.UseNetScanner();
    box.WriteSettings(1, 0, kDpi, 3, box.scans()); // feeder, colour, 100 dpi, Letter
    Saned saned(box.dir() + "/saned");
    // The scanner's page, straight from its backend.
    kv::test::ScanimagePage page;
    page.sane_config_dir = saned.dir();
    page.source = "Automatic Document Feeder";
    page.mode = "Color";
    page.dpi = kDpi;
    const std::string scan = box.dir() + "/scan.ppm";
    std::string error;
    const double jpeg_reference =
        kv::test::scanimage_cjpeg_psnr(page, scan, 75, "2x1", box.dir(), &error);
    ASSERT_GT(jpeg_reference, 20.0) << error;
    int width = 0, height = 0, components = 0;
    const std::vector<uint8_t> pixels = kv::test::read_pnm(scan, &width, &height, &components);
    ASSERT_EQ(components, 3);

    const std::string answer = kv::test::run_in_private_namespace([&] {
        Outcome outcome;
        const std::string e =
            PressAndFail(box, saned, f, fault, static_cast<long long>(pixels.size()), &outcome);
        kv::test::write_text(box.dir() + "/outcome", std::to_string(outcome.exit_code) + " " +
                                                         std::to_string(outcome.seconds));
        return e;
    });
    ASSERT_EQ(answer, "");
    Outcome outcome;
    std::istringstream(kv::test::read_text(box.dir() + "/outcome")) >> outcome.exit_code >>
        outcome.seconds;
    const std::string err = kv::test::read_text(box.dir() + "/stderr.txt");
    ASSERT_EQ(outcome.exit_code, 2) << err;

    // The message, and when the program ended.
    const auto limit = std::chrono::duration<double>(kv::twain::kSaneCallLimit).count();
    switch (fault) {
    case Fault::None:
    case Fault::Kill:
        EXPECT_EQ(box.Messages(), std::vector<int>{4102}) << err;
        EXPECT_LT(outcome.seconds, 30) << err;
        break;
    case Fault::Stop:
        EXPECT_EQ(box.Messages(), std::vector<int>{4102}) << err;
        // The last byte came just before the stop.
        EXPECT_GT(outcome.seconds, limit - 5) << err;
        EXPECT_LT(outcome.seconds, limit + 60) << err;
        break;
    case Fault::StopThenTerm:
        EXPECT_EQ(box.Messages(), std::vector<int>{4103}) << err;
        EXPECT_LT(outcome.seconds, 15) << err;
        break;
    }

    // The pages read whole, and nothing else.
    const int pages = fault == Fault::None ? 0 : kWholePages;
    std::vector<std::string> named, hidden;
    for (const auto& e : fs::directory_iterator(box.scans())) {
        const std::string name = e.path().filename().string();
        (name[0] == '.' ? hidden : named).push_back(name);
    }
    std::sort(named.begin(), named.end());
    EXPECT_TRUE(hidden.empty()) << hidden.front();
    const size_t files = f.document ? (pages > 0 ? 1 : 0) : size_t(pages);
    ASSERT_EQ(named.size(), files) << err;
    for (size_t i = 0; i < named.size(); ++i) {
        char end[32];
        std::snprintf(end, sizeof end, "-%03zu.%s", i + 1, f.ext);
        EXPECT_EQ(named[i].substr(12), end) << named[i];
    }
    if (files == 0)
        return;
    const std::string first = box.scans() + "/" + named[0];
    if (f.ext == std::string("pdf")) {
        EXPECT_EQ(kv::test::pdf_qpdf_check(first), "");
        EXPECT_EQ(kv::test::pdf_info_field(first, "Pages"), std::to_string(pages));
        ASSERT_TRUE(kv::test::run_tool({"pdfimages", "-all", first, box.dir() + "/img"}).ok());
        for (int p = 0; p < pages; ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "/img-%03d.jpg", p);
            const double ours = kv::test::djpeg_psnr(
                box.dir() + name, scan, box.dir() + name + std::string(".ppm"), &error);
            EXPECT_GE(ours, jpeg_reference - 0.3) << "page " << p + 1 << ": " << error;
        }
        return;
    }
    // BMP files a page, or the pages of one TIFF: each the scanner's, to the byte.
    for (int p = 0; p < pages; ++p) {
        const std::string file = box.scans() + "/" + named[f.document ? 0 : size_t(p)];
        kv::test::PillowPage got = kv::test::pillow_read(file, f.document ? p : 0);
        ASSERT_TRUE(got.ok) << file << ": " << got.error;
        EXPECT_EQ(got.pages, f.document ? pages : 1);
        EXPECT_EQ(got.mode, "RGB");
        EXPECT_EQ(got.width, width);
        EXPECT_EQ(got.height, height);
        EXPECT_TRUE(got.bytes == pixels) << file << " page " << p + 1;
    }
}

bool HaveTools() {
    for (const char* tool :
         {"saned", "scanimage", "qpdf", "pdfinfo", "pdfimages", "djpeg", "cjpeg"})
        if (!kv::test::have_tool(tool) && !fs::exists(std::string("/usr/sbin/") + tool))
            return false;
    return ::geteuid() == 0 && kv::test::have_python_modules({"PIL"});
}

#define REQUIRE_SANED()                                                                            \
    if (!HaveTools())                                                                              \
    GTEST_SKIP() << "needs root (for a network namespace), saned, scanimage, poppler, qpdf, "      \
                    "libjpeg-turbo's tools and Pillow (scripts/setup.sh installs them)"

TEST(PushScanSanedE2E, SanedKilledInPageThreeKeepsTheTwoWholePages) {
    REQUIRE_SANED();
    for (const Format* f : {&kBmp, &kPdf, &kTiff}) {
        SCOPED_TRACE(f->name);
        PressOverSaned(*f, Fault::Kill);
    }
}

TEST(PushScanSanedE2E, SanedStoppedInPageThreeEndsThePressWithinTheLimit) {
    REQUIRE_SANED();
    PressOverSaned(kBmp, Fault::Stop);
}

TEST(PushScanSanedE2E, SigtermEndsAPressWaitingOnAStoppedSaned) {
    REQUIRE_SANED();
    PressOverSaned(kPdf, Fault::StopThenTerm);
}

TEST(PushScanSanedE2E, NoSanedAtAllSavesNothing) {
    REQUIRE_SANED();
    PressOverSaned(kBmp, Fault::None);
}

} // namespace
