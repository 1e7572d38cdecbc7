// The Launcher as installed: `cmake --install` to a prefix writes the
// buttons' program paths into the machine hive; the installed Launcher's
// push-scan button starts the installed kestrowe, which registers itself;
// the menu and log-on entries are valid and the log-on entry's command runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "launcher_gui_support.h"
#include "platform/registry/registry.h"
#include "tests/support/build_tree_install.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using kv::test::SleepMs;
using launcher_test::LauncherDesktop;
using launcher_test::Le32;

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
    const std::string prefix = d.box().dir() + "/prefix";
    kv::test::ToolOptions o;
    o.env = {{"KV_REGISTRY_DIR", d.box().registry()}};
    o.timeout = std::chrono::seconds(300);
    auto install = kv::test::install_build_tree(KV_BINARY_DIR, prefix, o);
    ASSERT_TRUE(install.ok()) << install.out << install.err;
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
    const std::string prefix = d.box().dir() + "/prefix";
    kv::test::ToolOptions o;
    o.env = {{"KV_REGISTRY_DIR", d.box().registry()}};
    o.timeout = std::chrono::seconds(300);
    ASSERT_TRUE(kv::test::install_build_tree(KV_BINARY_DIR, prefix, o).ok());
    std::vector<std::string> exec = ExecOf(prefix + "/etc/xdg/autostart/kvlauncher.desktop");
    ASSERT_EQ(exec.size(), 2u);
    // As the session starts it: the program found through PATH.
    exec[0] = prefix + "/bin/" + exec[0];

    d.box().SetDword(false, "Startup", 0);
    const std::vector<std::string> args(exec.begin() + 1, exec.end());
    EXPECT_EQ(d.RunAgain(args, exec[0]), 0) << "Startup 0: ends at once";
    bool found = false;
    kv::test::Xdo({"search", "--name", launcher_test::kTitle}, &found);
    EXPECT_FALSE(found) << "no window";

    d.box().SetDword(false, "Startup", 1);
    d.Start(args, exec[0]);
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    EXPECT_EQ(d.RunAgain({"--exit"}, exec[0]), 0);
    EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0);
}

} // namespace
