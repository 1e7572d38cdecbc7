// Three-pass pages over the network on a busy machine.
// SANE's test scanner in three-pass mode is served by saned on the loopback
// of a network namespace of the test's own (as pushscan_saned_e2e.cpp runs
// it), and reached through SANE's net backend. Busy loops beside it keep
// every processor loaded, so that saned, which reads the backend ahead of
// its client, often has a colour frame read and sent whole before the
// press's next request reaches it. Feeder batches are pressed one after
// another; every press must end as a handled event without a message and
// save all ten pages of the test backend's feeder, each equal to scanimage's
// three-pass page of the same scan.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/private_namespace.h"
#include "tests/support/run_tool.h"
#include "tests/support/saned_server.h"
#include "tests/support/scanimage_page.h"
#include "tests/support/scanimage_raster.h"

using kv::e2e::PushScanSandbox;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kDpi = 150;
// The test backend's feeder holds ten sheets.
constexpr int kFeederPages = 10;
// Presses in a row: a source that trusted what the backend said of a
// colour frame read ahead lost a page or aborted in several of them on a
// loaded machine.
constexpr int kPresses = 12;
// Busy loops beside the presses, and the longest they may run.
constexpr int kBusyLoops = 12;
constexpr auto kBusyLimit = 300s;

// saned serving the test scanner, with its log of each connection's
// requests, started again after a press took it down.
kv::test::SanedServer ThreePassSaned(const std::string& dir) {
    return kv::test::SanedServer(dir, 6566, {"test-picture \"Color pattern\"", "three-pass true"},
                                 {"-e", "-d", "3"});
}

// Processes that spin until they are killed or their limit passes.
class BusyLoops {
public:
    explicit BusyLoops(int n) {
        for (int i = 0; i < n; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const auto until = std::chrono::steady_clock::now() + kBusyLimit;
                volatile unsigned long spin = 0;
                while (std::chrono::steady_clock::now() < until)
                    for (int k = 0; k < 1000000; ++k)
                        spin = spin + 1;
                ::_exit(0);
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> pids_;
};

// Inside the test's namespaces: saned, the busy loops, and kPresses presses,
// the saved files of press i moved to <box>/press-i and its exit code and
// messages written to <box>/press-i/outcome. "" or what went wrong.
std::string PressRepeatedly(const PushScanSandbox& box, kv::test::SanedServer& saned) {
    if (std::string e = kv::test::private_loopback(); !e.empty())
        return e;
    if (std::string e = saned.Start(); !e.empty())
        return e;
    BusyLoops load(kBusyLoops);
    std::this_thread::sleep_for(2s);
    for (int i = 1; i <= kPresses; ++i) {
        // An earlier press may have taken saned down with it.
        if (std::string e = saned.Start(); !e.empty())
            return "before press " + std::to_string(i) + ": " + e;
        const std::string out = box.dir() + "/press-" + std::to_string(i);
        fs::create_directories(out);
        fs::remove(box.dir() + "/prompts.log");
        int code = -1;
        {
            const auto pressed = box.PressInBackground(kv::e2e::kBmpButton.guid,
                                                       "net:127.0.0.1:test:0", out + "/stderr.txt");
            kv::test::BackgroundProcess& press = *pressed;
            if (!press.started())
                return "the dispatcher did not start";
            code = press.wait(120s);
            if (code < 0)
                press.kill();
        }
        for (const auto& e : fs::directory_iterator(box.scans()))
            fs::rename(e.path(), out + "/" + e.path().filename().string());
        std::string messages;
        for (int m : box.Messages())
            messages += std::to_string(m) + " ";
        kv::test::write_text(out + "/outcome", std::to_string(code) + "\n" + messages);
    }
    return "";
}

TEST(PushScanSanedThreePassE2E, LoadedMachineSavesEveryThreePassPage) {
    for (const char* tool : {"scanimage", "python3"})
        if (!kv::test::have_tool(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    if (!fs::exists("/usr/sbin/saned") || ::geteuid() != 0 ||
        !kv::test::have_python_modules({"PIL"}))
        GTEST_SKIP() << "needs root (for a network namespace), saned and Pillow";
    PushScanSandbox box;
    box.UseNetScanner();
    box.WriteSettings(1, 0, kDpi, kv::e2e::kPaperA5, box.scans()); // feeder, colour
    kv::test::SanedServer saned = ThreePassSaned(box.dir() + "/saned");

    // The scanner's page, straight from its backend: every sheet of the test
    // backend's feeder is the same page.
    const std::string pnm = box.dir() + "/scanimage.pnm";
    kv::test::ScanimageRaster theirs;
    ASSERT_EQ(
        kv::test::scan_raster(
            kv::e2e::A5Page(saned.dir(), "Automatic Document Feeder", "Color", kDpi), pnm, &theirs),
        "");
    ASSERT_EQ(theirs.samples, 3);

    const std::string answer =
        kv::test::run_in_private_namespace([&] { return PressRepeatedly(box, saned); });
    ASSERT_EQ(answer, "");

    int bad = 0;
    for (int i = 1; i <= kPresses; ++i) {
        SCOPED_TRACE("press " + std::to_string(i) + " of " + std::to_string(kPresses));
        const std::string out = box.dir() + "/press-" + std::to_string(i);
        std::istringstream outcome(kv::test::read_text(out + "/outcome"));
        int code = -1;
        outcome >> code;
        std::string messages, m;
        while (outcome >> m)
            messages += m + " ";
        const std::string err = kv::test::read_text(out + "/stderr.txt");
        std::vector<std::string> saved;
        for (const auto& e : fs::directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp")
                saved.push_back(name);
        }
        std::sort(saved.begin(), saved.end());
        const bool ended = code == 2 && messages.empty();
        EXPECT_TRUE(ended) << "exit " << code << ", messages " << messages << "; " << err;
        EXPECT_EQ(saved.size(), size_t(kFeederPages)) << "exit " << code << "; " << err;
        bool same = true;
        for (const std::string& name : saved) {
            const kv::test::PillowPage ours = kv::test::pillow_read(out + "/" + name);
            const bool equal = ours.ok && ours.mode == "RGB" && ours.width == theirs.width &&
                               ours.height == theirs.height && ours.bytes == theirs.pixels;
            EXPECT_TRUE(equal) << name << " differs from scanimage's page: " << ours.error;
            same = same && equal;
        }
        if (!ended || saved.size() != size_t(kFeederPages) || !same)
            ++bad;
    }
    const int starts = saned.starts();
    EXPECT_EQ(bad, 0) << bad << " of " << kPresses << " presses lost pages or ended wrong; saned "
                      << "was started " << starts << " times (its logs in " << saned.dir() << ")";
}

} // namespace
