// Which user interface a button press loads: a button daemon (no display)
// never maps wxWidgets' GUI library or GTK, whose loading takes longer than
// the rest of a short run; on a desktop they come with the desktop module and
// the program's messages are desktop messages. The dynamic loader's own
// report (LD_DEBUG=files) names every library the processes load. SIGTERM
// while a message window of the event is open, under openbox, answers it
// and lets the event end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/run_tool.h"
#include "tests/support/x_desktop.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";

// True when the loader reports loading a file whose name starts with
// `library` (by its name for a needed library, by its path for a module).
bool Loaded(const RunResult& r, const std::string& library) {
    std::istringstream in(r.stderr_text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("file=");
        if (at == std::string::npos)
            continue;
        std::string file = line.substr(at + 5, line.find_first_of(" \t", at) - at - 5);
        file = file.substr(file.rfind('/') + 1);
        if (file.rfind(library, 0) == 0)
            return true;
    }
    return false;
}

void SetUpPage(PushScanSandbox& box, const std::string& folder) {
    box.UseSaneTestScanner({"test-picture \"Color pattern\""});
    box.WriteSettings(0, 0, 75, 3, folder); // glass, colour, 75 dpi, Letter
    box.SetEnv("LD_DEBUG", "files");
}

TEST(PushScanDesktopE2E, ButtonDaemonSavesItsPageWithoutLoadingAGuiLibrary) {
    PushScanSandbox box;
    SetUpPage(box, box.scans());
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2);
    EXPECT_EQ(box.SavedFiles().size(), 1u);
    EXPECT_TRUE(Loaded(r, "libwx_baseu")) << "the report names no library: LD_DEBUG unread?";
    for (const char* gui : {"libwx_gtk3u_core", "libgtk-3", "libgdk-3", "kvuidesktop"}) {
        EXPECT_FALSE(Loaded(r, gui)) << gui << " loaded without a display";
    }
}

class PushScanOnADesktop : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<kv::test::PrivateDisplay>();
        if (!display_->ok())
            GTEST_SKIP() << display_->error();
    }
    void SetUpDesktop(PushScanSandbox& box, const std::string& folder) {
        SetUpPage(box, folder);
        box.SetEnv("DISPLAY", display_->display());
        // GTK's own allocations are not the program's leaks.
        if (!std::getenv("LSAN_OPTIONS"))
            box.SetEnv("LSAN_OPTIONS",
                       "suppressions=" KV_SOURCE_DIR "/scripts/lsan.supp:print_suppressions=0");
    }
    std::unique_ptr<kv::test::PrivateDisplay> display_;
};

TEST_F(PushScanOnADesktop, PageIsSavedWithTheDesktopModuleLoaded) {
    PushScanSandbox box;
    SetUpDesktop(box, box.scans());
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2);
    EXPECT_EQ(box.SavedFiles().size(), 1u);
    EXPECT_TRUE(Loaded(r, "kvuidesktop"));
    EXPECT_TRUE(Loaded(r, "libgtk-3"));
    EXPECT_TRUE(box.Messages().empty());
}

TEST_F(PushScanOnADesktop, MessagesAreDesktopMessages) {
    // A missing output folder ends the event with its message, which a
    // desktop session also keeps on standard error.
    PushScanSandbox box;
    SetUpDesktop(box, box.dir() + "/nowhere");
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2);
    EXPECT_EQ(box.Messages(), std::vector<int>{4100});
    EXPECT_NE(r.stderr_text.find("kestrowe: message 4100:"), std::string::npos) << r.stderr_text;
    EXPECT_TRUE(Loaded(r, "kvuidesktop"));
}

// A message window of the event open, its title bar showing the whole caption,
// and nobody there to answer it: SIGTERM takes it as answered with OK, and the
// event ends as it would have then, with its exit code and the pages saved
// before it. The signal was left waiting for the window's answer.
TEST_F(PushScanOnADesktop, SigtermWithAMessageOpenAnswersItAndTheEventEnds) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        bool folder;      // the output folder exists
        int failures;     // the source's image information calls failing after page 1
        bool close_fails; // the scanner failing in the close after its pages
        int message;
        size_t saved;
    } cases[] = {
        {"no output folder", false, 0, false, 4100, 0},
        // The session gives the source up after eight failures in a row.
        {"the scanner failing after a page", true, 8, false, 4102, 1},
        {"the scanner failing in its close after its pages", true, 0, true, 4102, 2},
    };
    kv::test::WindowManager wm;
    ASSERT_TRUE(wm.ok()) << wm.error();
    for (const char* tool : {"convert", "tesseract"})
        ASSERT_TRUE(kv::test::have_tool(tool)) << tool << ": scripts/setup.sh installs it";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushScanSandbox box;
        std::vector<std::string> script = {"page " + box.WriteGrayPage("p.pgm", 16, 8, 1),
                                           "pending 1 0"};
        for (int call = 2; call < 2 + c.failures; ++call)
            script.push_back("on IMAGE IMAGEINFO GET #" + std::to_string(call) +
                             " rc=FAILURE cc=OPERATIONERROR");
        if (c.close_fails)
            script.push_back("close OPERATIONERROR");
        box.UseScriptedSource(script);
        box.WriteSettings(0, 1, 100, 3, c.folder ? box.scans() : box.dir() + "/nowhere");
        box.SetEnv("DISPLAY", display_->display());
        // The messages are windows, not the script's.
        box.SetEnv("KV_PROMPT_SCRIPT", "");
        if (!std::getenv("LSAN_OPTIONS"))
            box.SetEnv("LSAN_OPTIONS",
                       "suppressions=" KV_SOURCE_DIR "/scripts/lsan.supp:print_suppressions=0");
        const std::string err = box.dir() + "/stderr.txt";
        kv::test::BackgroundProcess program({box.dispatcher(), "test:0", kBmp}, box.Env(), err);
        const std::string message =
            kv::test::WaitForWindowNamed("^Pelvorant M5570 QD Vantorel$", 120s);
        ASSERT_NE(message, "") << kv::test::read_text(err);
        ASSERT_TRUE(kv::test::WaitForStillWindow(message, 1s));
        // However short its text, the box leaves its title bar room for the
        // whole caption, which a bar too narrow cuts in its middle.
        kv::test::Xdo({"windowactivate", "--sync", message});
        const kv::test::FrameExtents frame = kv::test::WindowFrameExtents(message);
        ASSERT_TRUE(frame.ok && frame.top > 0) << "openbox gives the box a title bar";
        const kv::test::XGeometry outer = kv::test::WindowGeometry(kv::test::TopLevelOf(message));
        ASSERT_TRUE(outer.ok);
        const std::string bar = box.dir() + "/title-bar.png";
        ASSERT_TRUE(kv::test::SaveScreenRegion(outer.x, outer.y, outer.width, frame.top, bar));
        const std::string title = kv::test::ReadLightTextLine(bar);
        EXPECT_NE((" " + title + " ").find(" Pelvorant M5570 QD Vantorel "), std::string::npos)
            << "the title bar reads \"" << title << "\", the box " << outer.width << " wide";
        ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(program.pid()));
        ::kill(program.pid(), SIGTERM);
        // Many times what the event's end takes under a sanitizer on a busy
        // machine; a window waiting for its answer never ends in it.
        EXPECT_EQ(program.wait(20s), 2) << kv::test::read_text(err);
        const std::string said = kv::test::read_text(err);
        EXPECT_NE(said.find("kestrowe: message " + std::to_string(c.message) + ":"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("kestrowe: message 4103:"), std::string::npos) << said;
        EXPECT_EQ(box.SavedFiles().size(), c.saved);
    }
}

} // namespace
