// A shared scanner whose server goes quiet: saned serving SANE's test
// scanner on the loopback of a network namespace of the test's own, reached
// through SANE's net backend by way of a relay that stops forwarding at a
// chosen request, as when the computer behind it hangs or its link goes away
// without a word. Quiet at the start of the third page of a feeder batch,
// the press ends by itself once a call has waited its limit, "Failed to
// import from the scanner." (4102), or within seconds of a SIGTERM, "Failed
// to export the file." (4103); either way it keeps the two pages read
// whole, each the scanner's. Quiet once every page is read, at the cancel
// that ends the batch (of the glass's one page, or of the feeder's ten
// sheets), or at the close after it, it ends the same ways, every page kept;
// quiet at the exit, which the backend waits for no answer to, or gone once
// every page is read, it leaves a whole batch. A server that takes the
// connection and never answers at all ends the press the same ways, with
// nothing saved.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/private_namespace.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/sane_net_relay.h"
#include "tests/support/saned_server.h"

using kv::e2e::kShortSaneCallLimit;
using kv::e2e::PushScanSandbox;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Format = kv::e2e::PushScanButton;

constexpr int kDpi = 100;
// The net backend's port, where the relay listens, and saned's behind it.
constexpr int kRelayPort = 6566;
constexpr int kSanedPort = 6567;

struct Quiet {
    const char* what;
    int procedure; // the request held
    int occurrence;
    int whole_pages; // read before it
    // What SIGTERM ends the press with: an interrupted batch, or a scanner
    // that never answered its opening.
    int sigterm_message;
    // saned killed while the request is held, and the request sent on to
    // it: a server gone between two pages rather than one gone quiet.
    bool saned_killed = false;
    // The batch: the feeder's sheets, or the glass's one page.
    bool feeder = true;
    // The message of a press left alone, 0 for none (a batch that ended as
    // one, soon).
    int alone_message = 4102;
};

const Quiet kAtPageThreeStart{"quiet at the third page's start", kv::test::kSaneNetStart, 3, 2,
                              4103};
const Quiet kNeverAnswers{"never answering", kv::test::kSaneNetInit, 1, 0, 4102};
const Quiet kGoneAtPageThreeStart{
    "gone at the third page's start", kv::test::kSaneNetStart, 3, 2, 4103, true};
// SANE's test scanner has ten sheets in its feeder.
const Quiet kAtTheFeedersLastCancel{"quiet at the cancel after the feeder's last sheet",
                                    kv::test::kSaneNetCancel, 1, 10, 4103};
const Quiet kAtTheGlassPagesCancel{.what = "quiet at the cancel after the glass's page",
                                   .procedure = kv::test::kSaneNetCancel,
                                   .occurrence = 1,
                                   .whole_pages = 1,
                                   .sigterm_message = 4103,
                                   .feeder = false};
const Quiet kAtTheGlassPagesClose{.what = "quiet at the close after the glass's page",
                                  .procedure = kv::test::kSaneNetClose,
                                  .occurrence = 1,
                                  .whole_pages = 1,
                                  .sigterm_message = 4103,
                                  .feeder = false};
// The net backend's exit waits for no answer.
const Quiet kAtTheFeedersExit{.what = "quiet at the exit after the feeder's batch",
                              .procedure = kv::test::kSaneNetExit,
                              .occurrence = 1,
                              .whole_pages = 10,
                              .sigterm_message = 4103,
                              .alone_message = 0};
// Every call after the kill fails at once, and the backend's cancel, close
// and exit say nothing of it.
const Quiet kGoneAtTheFeedersLastCancel{.what = "gone at the cancel after the feeder's last sheet",
                                        .procedure = kv::test::kSaneNetCancel,
                                        .occurrence = 1,
                                        .whole_pages = 10,
                                        .sigterm_message = 4103,
                                        .saned_killed = true,
                                        .alone_message = 0};

// How the press ended: its exit code and the seconds from the moment the
// server went quiet (or from the signal) to its end, and the requests the
// relay saw; written by the namespace for the test outside it.
struct Outcome {
    int exit_code = -1;
    double seconds = -1;
    std::string requests;
};

// Inside a network namespace of its own: saned, the relay, the button
// pressed for a feeder batch in colour, and SIGTERM once the relay holds
// the request when `sigterm`. "" or what went wrong.
std::string PressQuiet(const PushScanSandbox& box, kv::test::SanedServer& saned, const Format& f,
                       const Quiet& q, bool sigterm, Outcome* out) {
    if (std::string e = kv::test::private_loopback(); !e.empty())
        return e;
    if (std::string e = saned.Start(); !e.empty())
        return e;
    kv::test::SaneNetRelay relay(kRelayPort, kSanedPort, q.procedure, q.occurrence);
    if (std::string e = relay.Start(); !e.empty())
        return e;
    const auto pressed = box.PressInBackground(f.guid, "net:127.0.0.1:test:0");
    kv::test::BackgroundProcess& press = *pressed;
    if (!press.started())
        return "the dispatcher did not start";
    if (!relay.WaitHeld(120s, [&] { return press.running(); }))
        return "the press ended before the server went quiet (exit " +
               std::to_string(press.wait(0ms)) + ", requests " + relay.Requests() + ", messages " +
               kv::test::read_text(box.dir() + "/prompts.log") +
               "): " + kv::test::read_text(box.dir() + "/stderr.txt");
    auto from = std::chrono::steady_clock::now();
    if (q.saned_killed) {
        saned.Kill(saned.Connection());
        relay.Release();
    }
    if (sigterm) {
        // The dispatcher has become the program (it executes it in its place).
        ::kill(press.pid(), SIGTERM);
    }
    out->exit_code = press.wait(sigterm ? 60s : kShortSaneCallLimit + 60s);
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    out->requests = relay.Requests();
    return "";
}

void PressOverAQuietServer(const Format& f, const Quiet& q, bool sigterm) {
    SCOPED_TRACE(std::string(f.name) + ", " + q.what + (sigterm ? ", SIGTERM" : ", left alone"));
    PushScanSandbox box;
    box.UseNetScanner(q.feeder);
    // The SIGTERM cases and a server gone keep the real limit, so that
    // only the signal or the lost connection can end them soon.
    if (!sigterm && !q.saned_killed)
        box.ShortenSaneCallLimit(kShortSaneCallLimit);
    box.WriteSettings(q.feeder ? 1 : 0, 0, kDpi, kv::e2e::kPaperA5, box.scans()); // colour
    kv::test::SanedServer saned(box.dir() + "/saned", kSanedPort,
                                {"test-picture \"Color pattern\""});

    // The scanner's page, straight from its backend.
    const kv::test::ScanimagePage page = kv::e2e::A5Page(
        saned.dir(), q.feeder ? "Automatic Document Feeder" : "Flatbed", "Color", kDpi);
    const std::string scan = box.dir() + "/scan.ppm";
    std::string error;
    const double jpeg_reference =
        kv::test::scanimage_cjpeg_psnr(page, scan, 75, "2x1", box.dir(), &error);
    ASSERT_GT(jpeg_reference, 20.0) << error;

    const std::string answer = kv::test::run_in_private_namespace([&] {
        Outcome o;
        const std::string e = PressQuiet(box, saned, f, q, sigterm, &o);
        kv::test::write_text(box.dir() + "/outcome", std::to_string(o.exit_code) + " " +
                                                         std::to_string(o.seconds) + " " +
                                                         o.requests);
        return e;
    });
    ASSERT_EQ(answer, "");
    Outcome o;
    std::istringstream outcome(kv::test::read_text(box.dir() + "/outcome"));
    outcome >> o.exit_code >> o.seconds;
    std::getline(outcome, o.requests);
    const std::string err = kv::test::read_text(box.dir() + "/stderr.txt") +
                            "requests seen:" + o.requests +
                            "\nsaned: " + kv::test::read_text(saned.log());
    ASSERT_EQ(o.exit_code, 2) << "after " << o.seconds << " s: " << err;
    if (sigterm) {
        EXPECT_EQ(box.Messages(), std::vector<int>{q.sigterm_message}) << err;
        EXPECT_LT(o.seconds, 15) << err;
    } else if (q.alone_message == 0) {
        EXPECT_EQ(box.Messages(), std::vector<int>{}) << err;
        EXPECT_LT(o.seconds, 15) << err;
    } else if (q.saned_killed) {
        EXPECT_EQ(box.Messages(), std::vector<int>{q.alone_message}) << err;
        EXPECT_LT(o.seconds, 15) << err;
    } else {
        EXPECT_EQ(box.Messages(), std::vector<int>{4102}) << err;
        // The held call began just before the relay held it.
        const double limit = std::chrono::duration<double>(kShortSaneCallLimit).count();
        EXPECT_GT(o.seconds, limit - 3) << err;
        EXPECT_LT(o.seconds, limit + 60) << err;
    }
    EXPECT_EQ(kv::e2e::KeptColourPagesCheck(f, box.scans(), q.whole_pages, scan, jpeg_reference,
                                            box.dir()),
              "")
        << err;
}

bool HaveTools() {
    for (const char* tool :
         {"saned", "scanimage", "qpdf", "pdfinfo", "pdfimages", "djpeg", "cjpeg"})
        if (!kv::test::have_tool(tool) && !fs::exists(std::string("/usr/sbin/") + tool))
            return false;
    return ::geteuid() == 0 && kv::test::have_python_modules({"PIL"});
}

class PushScanQuietServerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTools())
            GTEST_SKIP() << "needs root (for a network namespace), saned, scanimage, poppler, "
                            "qpdf, libjpeg-turbo's tools and Pillow (scripts/setup.sh installs "
                            "them)";
    }
};

TEST_F(PushScanQuietServerE2E, QuietAtTheThirdPageEndsAtTheLimitKeepingTheTwoWholePages) {
    for (const Format* f : {&kv::e2e::kBmpButton, &kv::e2e::kPdfButton})
        PressOverAQuietServer(*f, kAtPageThreeStart, false);
}

TEST_F(PushScanQuietServerE2E, SigtermEndsAPressQuietAtTheThirdPageWithinSeconds) {
    for (const Format* f : {&kv::e2e::kBmpButton, &kv::e2e::kPdfButton})
        PressOverAQuietServer(*f, kAtPageThreeStart, true);
}

TEST_F(PushScanQuietServerE2E, SanedGoneBetweenTwoPagesEndsThePressKeepingTheTwoWholePages) {
    for (const Format* f : {&kv::e2e::kBmpButton, &kv::e2e::kPdfButton})
        PressOverAQuietServer(*f, kGoneAtPageThreeStart, false);
}

TEST_F(PushScanQuietServerE2E, QuietAtTheBatchsEndEndsAtTheLimitKeepingEveryPage) {
    PressOverAQuietServer(kv::e2e::kBmpButton, kAtTheGlassPagesCancel, false);
    PressOverAQuietServer(kv::e2e::kPdfButton, kAtTheFeedersLastCancel, false);
}

TEST_F(PushScanQuietServerE2E, QuietAtTheCloseEndsAtTheLimitKeepingEveryPage) {
    PressOverAQuietServer(kv::e2e::kBmpButton, kAtTheGlassPagesClose, false);
}

// What the backend asks of the server once every page is read and does not
// wait for (the exit), or a server gone by then, leaves a whole batch.
TEST_F(PushScanQuietServerE2E, WhatTheBackendNeedsNoAnswerToAtTheBatchsEndLeavesAWholeBatch) {
    PressOverAQuietServer(kv::e2e::kPdfButton, kAtTheFeedersExit, false);
    PressOverAQuietServer(kv::e2e::kPdfButton, kGoneAtTheFeedersLastCancel, false);
}

TEST_F(PushScanQuietServerE2E, SigtermEndsAPressQuietAtTheBatchsEndWithinSeconds) {
    PressOverAQuietServer(kv::e2e::kBmpButton, kAtTheGlassPagesCancel, true);
    PressOverAQuietServer(kv::e2e::kPdfButton, kAtTheFeedersLastCancel, true);
}

TEST_F(PushScanQuietServerE2E, AServerThatNeverAnswersEndsThePressAtTheLimitOrOnSigterm) {
    for (bool sigterm : {false, true})
        PressOverAQuietServer(kv::e2e::kBmpButton, kNeverAnswers, sigterm);
}

} // namespace
