// What the Launcher starts: the buttons' and the menu's programs, files
// dropped on the editor's button through a real drag and drop, a second
// start, "--exit", the language library, the settings and about boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>

#include "launcher_gui_support.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using kv::test::SleepMs;
using kv::test::Xdo;
using launcher_test::LauncherDesktop;
using launcher_test::Le32;

#define NEED_DESKTOP(d)                                                                            \
    if (!(d).problem().empty())                                                                    \
    GTEST_FAIL() << (d).problem()

constexpr const char* kAppTitle = "Kelo Vekar Pelvorant M5570 QD";

std::string Cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The stand-in under a name of its own (argv[0] shows which was started).
std::string StandIn(LauncherDesktop& d, const std::string& name) {
    const std::string path = d.box().dir() + "/" + name;
    fs::copy_file(kv::test::RecordArgvProgram(), path, fs::copy_options::overwrite_existing);
    return path;
}

void ClickButton(LauncherDesktop& d, int cx) {
    int x = 0, y = 0;
    d.ClientToScreen(cx, 35, x, y);
    d.Click(x, y);
}

// The starts recorded once there are n, or at the deadline; a look for a
// start that must not come is short.
std::vector<kv::test::RecordedStart>
WaitForStarts(LauncherDesktop& d, size_t n,
              std::chrono::milliseconds wait = launcher_test::kLongWait) {
    std::vector<kv::test::RecordedStart> s;
    kv::test::WaitUntil(
        [&] {
            s = d.Starts();
            return s.size() >= n;
        },
        wait);
    return s;
}

TEST(LauncherProgramsGui, ButtonsAndMenuStartTheProgramsInTheLaunchersFolder) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    const std::string editor = StandIn(d, "quillmere");
    const std::string pushscan = StandIn(d, "kestrowe");
    d.box().SetPrograms(editor, pushscan);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    ClickButton(d, 50);
    auto starts = WaitForStarts(d, 1);
    ASSERT_EQ(starts.size(), 1u) << d.Errors();
    EXPECT_EQ(starts[0].argv, std::vector<std::string>{editor});
    EXPECT_EQ(starts[0].cwd, Cwd());
    ClickButton(d, 150);
    starts = WaitForStarts(d, 2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].argv, std::vector<std::string>{pushscan});

    // 32776, "&Start" / "&Brindlecote" of the tray menu, by access keys.
    int x = 0, y = 0;
    ASSERT_TRUE(d.IconCentre(x, y));
    ASSERT_NE(d.OpenMenuAt(x, y), "");
    Xdo({"key", "s"});
    SleepMs(400);
    Xdo({"key", "b"});
    starts = WaitForStarts(d, 3);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[2].argv, std::vector<std::string>{editor});
    EXPECT_EQ(starts[2].cwd, Cwd());
    EXPECT_TRUE(d.Messages().empty());
}

TEST(LauncherProgramsGui, MissingOrUnusableProgramsAreReportedAndNothingStarts) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    const std::string plain = d.box().dir() + "/plain";
    kv::test::write_text(plain, "#!/bin/sh\n");
    chmod(plain.c_str(), 0644);
    d.box().SetPrograms(plain, plain);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    ClickButton(d, 50);  // not executable
    ClickButton(d, 150); // not executable
    d.box().DeletePrograms();
    ClickButton(d, 50); // the key deleted: read anew at each press
    ClickButton(d, 150);
    kv::test::WaitUntil([&] { return d.Messages().size() >= 4; }, launcher_test::kLongWait);
    EXPECT_EQ(d.Messages(), (std::vector<int>{57371, 57371, 57371, 57371})) << d.Errors();
    for (const std::string& caption : d.MessageCaptions())
        EXPECT_EQ(caption, kAppTitle);
    EXPECT_TRUE(d.Starts().empty());
    EXPECT_TRUE(d.process()->running());
}

// Drags files from the test drag source onto the Launcher's button at
// picture x cx, as a user drags them from a file manager, and lets go once
// the button answers the drag (the source tells each answer: "over copy"
// when it would take the files) or, where accepts is false, after a few
// moves over it. The drop then runs to its end ("result ..."). What the
// drag went wrong on, "" when it ran.
std::string DragOnto(LauncherDesktop& d, const std::vector<std::string>& files, int cx,
                     bool accepts) {
    const std::string log = d.box().dir() + "/drag.err";
    std::filesystem::remove(log);
    std::vector<std::string> argv = {KV_DRAG_SOURCE};
    argv.insert(argv.end(), files.begin(), files.end());
    kv::test::BackgroundProcess source(argv, {}, log);
    auto said = [&](const std::string& line) {
        return ("\n" + kv::test::read_text(log)).find("\n" + line + "\n") != std::string::npos;
    };
    std::string window = kv::test::WaitForWindowNamed("^kv drag source$", launcher_test::kLongWait);
    if (window.empty())
        return "no drag source window";
    Xdo({"windowmove", "--sync", window, "100", "700"});
    if (!kv::test::WaitForStillWindow(window, std::chrono::milliseconds(300)))
        return "the drag source never held still";
    kv::test::MovePointer(200, 760);
    Xdo({"mousedown", "1"});
    int tx = 0, ty = 0;
    d.ClientToScreen(cx, 35, tx, ty);
    // Small steps: the toolkits exchange positions as the pointer goes.
    for (int i = 1; i <= 20; ++i) {
        const int x = 200 + (tx - 200) * i / 20;
        const int y = 760 + (ty - 760) * i / 20;
        Xdo({"mousemove", std::to_string(x), std::to_string(y)});
        SleepMs(60);
    }
    // Over the button the pointer keeps moving a pixel to and fro, so that
    // the toolkits go on asking it, until it takes the files.
    int wiggle = 0;
    const bool answered = kv::test::WaitUntil(
        [&] {
            Xdo({"mousemove", std::to_string(tx + (++wiggle % 2)), std::to_string(ty)});
            return accepts ? said("over copy") : wiggle >= 10;
        },
        launcher_test::kLongWait);
    Xdo({"mouseup", "1"});
    if (!answered)
        return "the button never took the drag: " + kv::test::read_text(log);
    if (!kv::test::WaitUntil(
            [&] { return kv::test::read_text(log).find("result ") != std::string::npos; },
            launcher_test::kLongWait))
        return "the drop never ended: " + kv::test::read_text(log);
    return "";
}

TEST(LauncherProgramsGui, FilesDroppedOnTheEditorButtonReachItWholeAndInOrder) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    const std::string editor = StandIn(d, "quillmere");
    d.box().SetPrograms(editor, StandIn(d, "kestrowe"));
    const std::string folder = d.box().dir() + "/books";
    fs::create_directories(folder);
    const std::vector<std::string> files = {folder + "/a b.kvd", folder + "/c\"d.kvd"};
    for (const std::string& f : files)
        kv::test::write_text(f, "book");
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();

    ASSERT_EQ(DragOnto(d, files, 150, false), "");
    const std::string refused = kv::test::read_text(d.box().dir() + "/drag.err");
    EXPECT_EQ(refused.find("over copy"), std::string::npos) << "1003 takes no files: " << refused;
    EXPECT_EQ(refused.find("result copy"), std::string::npos) << refused;
    EXPECT_TRUE(d.Starts().empty()) << "1003 takes no files";

    ASSERT_EQ(DragOnto(d, files, 50, true), "");
    auto starts = WaitForStarts(d, 1);
    ASSERT_EQ(starts.size(), 1u) << d.Errors() << kv::test::read_text(d.box().dir() + "/drag.err");
    EXPECT_EQ(starts[0].argv, (std::vector<std::string>{editor, files[0], files[1]}));
    EXPECT_EQ(starts[0].cwd, Cwd());
    EXPECT_TRUE(d.Messages().empty());
}

// Windows from the bottom of the stack to its top: where id stands.
long StackIndex(const std::string& id) {
    const auto order = kv::test::StackingOrder();
    return std::find(order.begin(), order.end(), kv::test::TopLevelOf(id)) - order.begin();
}

TEST(LauncherProgramsGui, SecondStartEndsAtOnceAndBringsTheFirstToTheTop) {
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden in the tray" : "covered");
        LauncherDesktop d;
        NEED_DESKTOP(d);
        if (hidden)
            d.box().SetUser("LauncherState", Le32(1));
        d.Start();
        int x = 0, y = 0;
        ASSERT_TRUE(d.IconCentre(x, y)) << d.Errors();
        if (!hidden) {
            ASSERT_TRUE(d.WaitViewable(true));
        }
        kv::test::BackgroundProcess cover(
            {"display", "-geometry", "1280x1024+0+0", "-size", "1280x1024", "xc:gray"});
        const std::string cover_id =
            kv::test::WaitForWindowNamed("^ImageMagick: ", launcher_test::kLongWait);
        ASSERT_NE(cover_id, "");
        SleepMs(300);
        if (!hidden) {
            ASSERT_LT(StackIndex(d.Window()), StackIndex(cover_id)) << "covered";
        }

        EXPECT_EQ(d.RunAgain({}), 0);
        EXPECT_TRUE(d.WaitViewable(true));
        EXPECT_TRUE(
            kv::test::WaitUntil([&] { return StackIndex(d.Window()) > StackIndex(cover_id); },
                                launcher_test::kLongWait))
            << "on top";
        EXPECT_TRUE(d.process()->running());
        cover.kill();
    }
}

TEST(LauncherProgramsGui, ExitOptionEndsTheLauncherAndStoresItsPosition) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    Xdo({"windowmove", "--sync", d.Window(), "300", "200"});
    SleepMs(300);
    const kv::test::XGeometry g = kv::test::WindowGeometry(d.Window());
    EXPECT_EQ(d.RunAgain({"--exit"}), 0);
    EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0) << d.Errors();
    EXPECT_EQ(d.box().UserBytes("Position"),
              std::optional<std::vector<uint8_t>>(launcher_test::PositionOf(g)));
    int x = 0, y = 0;
    EXPECT_FALSE(d.IconCentre(x, y, launcher_test::kShortLook)) << "the icon went with it";
}

TEST(LauncherProgramsGui, SigtermEndsAsExitDoes) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.box().SetUser("LauncherState", Le32(1));
    d.Start();
    int x = 0, y = 0;
    ASSERT_TRUE(d.IconCentre(x, y)) << d.Errors();
    ::kill(d.process()->pid(), SIGTERM);
    EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0) << d.Errors();
    EXPECT_TRUE(d.box().UserBytes("Position").has_value()) << "stored while hidden too";
}

// A stop while a dialog is open, by SIGTERM or by "kvlauncher --exit", under
// a window manager as on a desktop: the dialog ends as cancelled, then the
// Launcher ends as "E&xit" does, storing its position. The stop ran inside
// the dialog's loop and deleted the window under it: the Launcher aborted.
TEST(LauncherProgramsGui, AStopWithADialogOpenEndsTheDialogThenTheLauncher) {
    struct Case {
        const char* what;
        const char* item;   // the window menu's key for the dialog
        const char* dialog; // its title
        bool exit_option;   // "kvlauncher --exit", else SIGTERM
    } cases[] = {
        {"SIGTERM over the About box", "a", "^About$", false},
        {"--exit over the About box", "a", "^About$", true},
        {"SIGTERM over the settings", "l", "^Launcher Settings$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherDesktop d;
        NEED_DESKTOP(d);
        kv::test::WindowManager wm;
        ASSERT_TRUE(wm.ok()) << wm.error();
        d.Start();
        ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
        int x = 0, y = 0;
        d.ClientToScreen(100, 80, x, y);
        ASSERT_NE(d.OpenMenuAt(x, y), "");
        Xdo({"key", c.item});
        const std::string dialog = kv::test::WaitForWindowNamed(c.dialog, launcher_test::kLongWait);
        ASSERT_NE(dialog, "") << d.Errors();
        ASSERT_TRUE(kv::test::WaitForStillWindow(dialog, std::chrono::milliseconds(500)));
        ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(d.process()->pid()));
        if (c.exit_option)
            EXPECT_EQ(d.RunAgain({"--exit"}), 0);
        else
            ::kill(d.process()->pid(), SIGTERM);
        EXPECT_EQ(d.process()->wait(launcher_test::kEndWait), 0) << d.Errors();
        EXPECT_TRUE(d.box().UserBytes("Position").has_value()) << "stored as Exit stores it";
        EXPECT_FALSE(d.box().UserBytes("ShowSysTray").has_value()) << "the settings cancelled";
    }
}

// The captions' band of the window on the screen: what a language shows.
std::string CaptionPixels(LauncherDesktop& d) {
    int x = 0, y = 0;
    d.ClientToScreen(4, 64, x, y);
    return kv::test::ScreenRegion(x, y, 192, 33);
}

// One start of the Launcher with the Korean language set, from a folder of
// folder_units units (0: a short one), with or without the library beside it.
struct LanguageStart {
    const char* what;
    size_t folder_units;
    bool library;
    const char* title; // the title it must show
};

// A start that keeps the built-in texts, then one that takes the library's:
// the second's captions are told from the first's. A pair is one ctest case,
// so that the pairs, each a few desktop starts long, run side by side.
struct LanguagePair {
    const char* name;
    LanguageStart builtin, translated;
};

void PrintTo(const LanguagePair& pair, std::ostream* out) {
    *out << pair.name;
}

class LauncherLanguageLibrary : public ::testing::TestWithParam<LanguagePair> {};

TEST_P(LauncherLanguageLibrary, GivesTitleAndCaptionsWhereItsPathFits) {
    std::string builtin_captions;
    for (const LanguageStart& c : {GetParam().builtin, GetParam().translated}) {
        SCOPED_TRACE(c.what);
        LauncherDesktop d;
        NEED_DESKTOP(d);
        d.box().SetLanguage("kor");
        std::string folder = d.box().dir() + "/p";
        if (c.folder_units) {
            // Components below the 255-byte name limit, to the length asked.
            while (folder.size() + 1 < c.folder_units)
                folder += "/" + std::string(
                                    std::min<size_t>(200, c.folder_units - folder.size() - 2), 'd');
            ASSERT_EQ(folder.size() + 1, c.folder_units);
        }
        fs::create_directories(folder);
        fs::copy_file(KV_LAUNCHER, folder + "/kvlauncher");
        fs::permissions(folder + "/kvlauncher", fs::perms::owner_all);
        if (c.library)
            fs::copy_file(KV_LAUNCHER_RES_KOR, folder + "/LauncherRes_kor.so");
        d.Start({}, folder + "/kvlauncher");
        d.SetTitle(c.title);
        ASSERT_NE(d.Window(), "") << d.Errors();
        ASSERT_TRUE(d.WaitViewable(true));
        ASSERT_TRUE(kv::test::WaitForStillWindow(d.Window(), std::chrono::milliseconds(500)));
        const std::string captions = CaptionPixels(d);
        if (builtin_captions.empty())
            builtin_captions = captions;
        else {
            EXPECT_NE(captions, builtin_captions) << "the captions are the library's";
            d.Shot("window-kor");
        }
        // The translation's key-store names are not used: the position lands
        // in the Launcher's own key.
        EXPECT_EQ(d.RunAgain({"--exit"}, folder + "/kvlauncher"), 0);
        EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0);
        EXPECT_TRUE(d.box().UserBytes("Position").has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    LauncherProgramsGui, LauncherLanguageLibrary,
    ::testing::Values(LanguagePair{"ShortFolder",
                                   {"no library", 0, false, "^Pelvorant M5570 QD$"},
                                   {"library", 0, true, "^\\[kor\\] Pelvorant M5570 QD$"}},
                      // The library's path, folder and name, must stay below 260 units.
                      LanguagePair{"PathAt260",
                                   {"folder and name reach 260", 242, true, "^Pelvorant M5570 QD$"},
                                   {"folder and name fit 260", 241, true,
                                    "^\\[kor\\] Pelvorant M5570 QD$"}}),
    [](const ::testing::TestParamInfo<LanguagePair>& info) { return info.param.name; });

TEST(LauncherProgramsGui, SettingsWriteAllThreeOnOkAndNothingOnCancel) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    int x = 0, y = 0;
    d.ClientToScreen(100, 80, x, y);

    ASSERT_NE(d.OpenMenuAt(x, y), "");
    Xdo({"key", "l"}); // "&Launcher Settings..."
    std::string dialog =
        kv::test::WaitForWindowNamed("^Launcher Settings$", launcher_test::kLongWait);
    ASSERT_NE(dialog, "");
    ASSERT_TRUE(kv::test::WaitForStillWindow(dialog, std::chrono::milliseconds(500)));
    const std::string before = kv::test::read_text(d.box().registry() + "/user.reg");
    Xdo({"key", "Escape"});
    ASSERT_TRUE(kv::test::WaitUntil([&] { return !kv::test::WindowViewable(dialog); },
                                    launcher_test::kLongWait));
    EXPECT_EQ(kv::test::read_text(d.box().registry() + "/user.reg"), before) << "Cancel";

    ASSERT_NE(d.OpenMenuAt(x, y), "");
    Xdo({"key", "l"});
    dialog = kv::test::WaitForWindowNamed("^Launcher Settings$", launcher_test::kLongWait);
    ASSERT_NE(dialog, "");
    ASSERT_TRUE(kv::test::WaitForStillWindow(dialog, std::chrono::milliseconds(500)));
    d.Shot("settings");
    Xdo({"key", "alt+s"}); // "&Start Launcher when you start Windows": off
    SleepMs(300);
    Xdo({"key", "Return"});
    ASSERT_TRUE(kv::test::WaitUntil([&] { return d.box().UserBytes("ShowSysTray").has_value(); },
                                    launcher_test::kLongWait));
    EXPECT_EQ(d.box().UserBytes("Startup"), std::optional<std::vector<uint8_t>>(Le32(0)));
    EXPECT_EQ(d.box().UserBytes("LauncherState"), std::optional<std::vector<uint8_t>>(Le32(0)));
    EXPECT_EQ(d.box().UserBytes("ShowSysTray"), std::optional<std::vector<uint8_t>>(Le32(1)));
}

TEST(LauncherProgramsGui, AboutOpensTheWebSiteWithTheDesktop) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    // A recording xdg-open first in the Launcher's PATH.
    fs::copy_file(kv::test::RecordArgvProgram(), d.bin() + "/xdg-open");
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    int x = 0, y = 0;
    d.ClientToScreen(100, 80, x, y);
    ASSERT_NE(d.OpenMenuAt(x, y), "");
    Xdo({"key", "a"}); // "&About"
    const std::string about = kv::test::WaitForWindowNamed("^About$", launcher_test::kLongWait);
    ASSERT_NE(about, "");
    ASSERT_TRUE(kv::test::WaitForStillWindow(about, std::chrono::milliseconds(500)));
    d.Shot("about");
    Xdo({"key", "alt+w"}); // "Kelo Vekar &Web Site"
    auto starts = WaitForStarts(d, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv,
              (std::vector<std::string>{"xdg-open", "https://www.kelovekar.example/"}));
    EXPECT_EQ(WaitForStarts(d, 2, launcher_test::kShortLook).size(), 1u) << "one press, one start";
    Xdo({"key", "Escape"});
    EXPECT_TRUE(kv::test::WaitUntil([&] { return !kv::test::WindowViewable(about); },
                                    launcher_test::kLongWait));
}

} // namespace
