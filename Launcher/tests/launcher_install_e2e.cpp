// The Launcher as installed: `cmake --install` to a prefix writes the
// buttons' program paths into the machine hive; the installed Launcher's
// push-scan button starts the installed kestrowe, which registers itself;
// the menu and log-on entries are valid and the log-on entry's command runs;
// under a window manager the title bar shows the whole title.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <wx/dcscreen.h>

#include "launcher_gui_support.h"
#include "platform/registry/registry.h"
#include "tests/support/build_tree_install.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/wx/wx_host.h"

namespace {

namespace fs = std::filesystem;
using kv::test::SleepMs;
using launcher_test::LauncherDesktop;
using launcher_test::Le32;

// Installs the build tree into the sandbox's prefix, its machine hive the
// sandbox's; the prefix, or "" with the install's output in error.
std::string InstallIntoBox(LauncherDesktop& d, std::string& error) {
    const std::string prefix = d.box().dir() + "/prefix";
    kv::test::ToolOptions o;
    o.env = {{"KV_REGISTRY_DIR", d.box().registry()}};
    o.timeout = std::chrono::seconds(300);
    const kv::test::ToolResult install = kv::test::install_build_tree(KV_BINARY_DIR, prefix, o);
    if (!install.ok()) {
        error = install.out + install.err;
        return "";
    }
    return prefix;
}

// The Exec line of a desktop entry, split at blanks (our entries quote
// nothing).
std::vector<std::string> ExecOf(const std::string& entry) {
    std::istringstream in(kv::test::read_text(entry));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exec=", 0) == 0) {
            std::vector<std::string> argv;
            std::istringstream words(line.substr(5));
            for (std::string w; words >> w;)
                argv.push_back(w);
            return argv;
        }
    return {};
}

TEST(LauncherInstallE2E, InstalledLauncherStartsTheInstalledPushScanProgram) {
    LauncherDesktop d;
    ASSERT_EQ(d.problem(), "");
    std::string error;
    const std::string prefix = InstallIntoBox(d, error);
    ASSERT_NE(prefix, "") << error;
    const std::string menu_entry = prefix + "/share/applications/kvlauncher.desktop";
    const std::string autostart = prefix + "/etc/xdg/autostart/kvlauncher.desktop";
    for (const std::string& f :
         {prefix + "/bin/kvlauncher", prefix + "/bin/kestrowe", menu_entry, autostart,
          prefix + "/share/icons/hicolor/scalable/apps/kvlauncher.svg"})
        EXPECT_TRUE(fs::exists(f)) << f << " is not installed";
    EXPECT_FALSE(fs::exists(prefix + "/bin/kvlauncher-install-paths")) << "a build helper only";

    // The install step wrote the installed programs' paths.
    kv::registry::Key key;
    ASSERT_EQ(
        kv::registry::open_key(kv::registry::Hive::local_machine, launcher_test::kProgramsKey, key),
        0);
    EXPECT_EQ(key.query_string("VYDNAME"), std::optional<std::string>(prefix + "/bin/quillmere"));
    EXPECT_EQ(key.query_string("WYRNAME"), std::optional<std::string>(prefix + "/bin/kestrowe"));

    ASSERT_TRUE(kv::test::have_tool("desktop-file-validate")) << "scripts/setup.sh installs it";
    for (const std::string& entry : {menu_entry, autostart}) {
        auto v = kv::test::run_tool({"desktop-file-validate", entry});
        EXPECT_TRUE(v.ok() && v.out.empty()) << entry << "\n" << v.out << v.err;
    }
    EXPECT_EQ(ExecOf(autostart), (std::vector<std::string>{"kvlauncher", "/s"}));

    // The installed Launcher's push-scan button: kestrowe, started without
    // arguments, registers itself as the button application.
    d.Start({}, prefix + "/bin/kvlauncher");
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    int x = 0, y = 0;
    d.ClientToScreen(150, 35, x, y);
    d.Click(x, y);
    const std::string user_reg = d.box().registry() + "/user.reg";
    EXPECT_TRUE(kv::test::WaitUntil(
        [&] {
            const std::string text = kv::test::read_text(user_reg);
            return text.find("StillImage\\Registered Applications]") != std::string::npos &&
                   text.find(prefix + "/bin/kestrowe") != std::string::npos;
        },
        launcher_test::kLongWait))
        << kv::test::read_text(user_reg) << d.Errors();
    EXPECT_TRUE(d.Messages().empty());
    EXPECT_EQ(d.RunAgain({"--exit"}, prefix + "/bin/kvlauncher"), 0);
    EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0);
}

TEST(LauncherInstallE2E, TheLogonEntryRunsTheLauncherUnlessStartupIsOff) {
    LauncherDesktop d;
    ASSERT_EQ(d.problem(), "");
    std::string error;
    const std::string prefix = InstallIntoBox(d, error);
    ASSERT_NE(prefix, "") << error;
    std::vector<std::string> exec = ExecOf(prefix + "/etc/xdg/autostart/kvlauncher.desktop");
    ASSERT_EQ(exec.size(), 2u);
    // As the session starts it: the program found through PATH.
    exec[0] = prefix + "/bin/" + exec[0];

    d.box().SetDword(false, "Startup", 0);
    const std::vector<std::string> args(exec.begin() + 1, exec.end());
    EXPECT_EQ(d.RunAgain(args, exec[0]), 0) << "Startup 0: ends at once";
    EXPECT_TRUE(kv::test::WindowsNamed(launcher_test::kTitle, false).empty()) << "no window";

    d.box().SetDword(false, "Startup", 1);
    d.Start(args, exec[0]);
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    EXPECT_EQ(d.RunAgain({"--exit"}, exec[0]), 0);
    EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0);
}

// openbox with its default theme (a common window manager) lays its title
// bar out as KDE's does: the window icon at the left, iconify, maximise and
// close at the right, and the title centred; a title that does not fit is
// cut in its middle ("Pelvor... 570 QD"). The installed Launcher leaves room
// for it all, and the title bar as the screen shows it reads the whole title.
TEST(LauncherInstallE2E, UnderOpenboxTheTitleBarShowsTheWholeTitle) {
    ASSERT_TRUE(kv::test::StartWx()) << "the title is measured in this process's toolkit";
    LauncherDesktop d(false);
    ASSERT_EQ(d.problem(), "");
    kv::test::WindowManager wm;
    ASSERT_TRUE(wm.ok()) << wm.error();
    for (const char* tool : {"convert", "tesseract"})
        ASSERT_TRUE(kv::test::have_tool(tool)) << tool << ": scripts/setup.sh installs it";
    std::string error;
    const std::string prefix = InstallIntoBox(d, error);
    ASSERT_NE(prefix, "") << error;

    d.Start({}, prefix + "/bin/kvlauncher");
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    kv::test::FrameExtents frame;
    ASSERT_TRUE(kv::test::WaitUntil(
        [&] {
            frame = kv::test::WindowFrameExtents(d.Window());
            return frame.ok && frame.top > 0;
        },
        launcher_test::kLongWait))
        << "openbox gives the window a title bar";
    // The active window's colours (light text on the title's gradient), and
    // the frame drawn in them.
    kv::test::Xdo({"windowactivate", "--sync", d.Window()});
    const std::string framed = kv::test::TopLevelOf(d.Window());
    ASSERT_TRUE(kv::test::WaitForStillWindow(framed, std::chrono::milliseconds(500)));
    const kv::test::XGeometry outer = kv::test::WindowGeometry(framed);
    const kv::test::XGeometry client = kv::test::WindowGeometry(d.Window());
    ASSERT_TRUE(outer.ok && client.ok);
    const std::string artifacts = std::string(KV_BINARY_DIR) + "/test-artifacts/launcher";
    const std::string bar = artifacts + "/openbox-title-bar.png";
    ASSERT_TRUE(kv::test::SaveScreenRegion(outer.x, outer.y, outer.width, frame.top, bar));
    d.Shot("openbox");

    // The title in the title bar's font, beside an icon and three buttons
    // as high as the bar.
    const kv::test::WindowManager::Font& f = wm.title_font();
    wxFont font(wxFontInfo(f.points).FaceName(f.name).Bold(f.bold));
    wxScreenDC dc;
    dc.SetFont(font);
    const int title = dc.GetTextExtent("Pelvorant M5570 QD").x;
    ASSERT_GT(title, 0);
    EXPECT_GE(client.width, title + 4 * frame.top)
        << "title " << title << " pixels in " << f.name << " " << f.points << ", title bar "
        << frame.top << " high";

    // Every word read whole, in order; a cut title reads "Pelvor... 570 QD".
    const std::string line = kv::test::ReadLightTextLine(bar);
    EXPECT_NE((" " + line + " ").find(" Pelvorant M5570 QD "), std::string::npos)
        << "the title bar reads \"" << line << "\" (" << bar << "), window " << client.width
        << " wide";

    EXPECT_EQ(d.RunAgain({"--exit"}, prefix + "/bin/kvlauncher"), 0);
    EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0);
}

} // namespace
