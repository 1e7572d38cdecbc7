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

std::vector<kv::test::RecordedStart> WaitForStarts(LauncherDesktop& d, size_t n) {
    std::vector<kv::test::RecordedStart> s;
    kv::test::WaitUntil(
        [&] {
            s = d.Starts();
            return s.size() >= n;
        },
        std::chrono::seconds(10));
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
    kv::test::WaitUntil([&] { return d.Messages().size() >= 4; }, std::chrono::seconds(10));
    EXPECT_EQ(d.Messages(), (std::vector<int>{57371, 57371, 57371, 57371})) << d.Errors();
    for (const std::string& caption : d.MessageCaptions())
        EXPECT_EQ(caption, kAppTitle);
    EXPECT_TRUE(d.Starts().empty());
    EXPECT_TRUE(d.process()->running());
}

// Drags files from the test drag source onto the Launcher's button at
// client x cx, as a user drags them from a file manager.
std::string DragOnto(LauncherDesktop& d, const std::vector<std::string>& files, int cx,
                     const std::string& out) {
    std::vector<std::string> argv = {KV_DRAG_SOURCE};
    argv.insert(argv.end(), files.begin(), files.end());
    kv::test::BackgroundProcess source(argv, {}, d.box().dir() + "/drag.err");
    // The source's output through a file: each drag's result on a line.
    (void)out;
    std::string window = kv::test::WaitForWindowNamed("^kv drag source$");
    if (window.empty())
        return "no drag source window";
    Xdo({"windowmove", "--sync", window, "100", "700"});
    SleepMs(500);
    kv::test::MovePointer(200, 760);
    SleepMs(200);
    Xdo({"mousedown", "1"});
    SleepMs(300);
    int tx = 0, ty = 0;
    d.ClientToScreen(cx, 35, tx, ty);
    // Small steps: the toolkits exchange positions as the pointer goes.
    for (int i = 1; i <= 20; ++i) {
        const int x = 200 + (tx - 200) * i / 20;
        const int y = 760 + (ty - 760) * i / 20;
        Xdo({"mousemove", std::to_string(x), std::to_string(y)});
        SleepMs(60);
    }
    for (int i = 0; i < 5; ++i) {
        Xdo({"mousemove", std::to_string(tx + (i % 2)), std::to_string(ty)});
        SleepMs(100);
    }
    Xdo({"mouseup", "1"});
    SleepMs(1500);
    source.kill();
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

    ASSERT_EQ(DragOnto(d, files, 150, ""), "");
    SleepMs(500);
    EXPECT_TRUE(d.Starts().empty()) << "1003 takes no files";

    ASSERT_EQ(DragOnto(d, files, 50, ""), "");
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
        const std::string cover_id = kv::test::WaitForWindowNamed("^ImageMagick: ");
        ASSERT_NE(cover_id, "");
        SleepMs(300);
        if (!hidden) {
            ASSERT_LT(StackIndex(d.Window()), StackIndex(cover_id)) << "covered";
        }

        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(d.RunAgain({}), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_TRUE(d.WaitViewable(true));
        SleepMs(500);
        EXPECT_GT(StackIndex(d.Window()), StackIndex(cover_id)) << "on top";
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
    EXPECT_EQ(d.process()->wait(std::chrono::seconds(20)), 0) << d.Errors();
    EXPECT_EQ(d.box().UserBytes("Position"),
              std::optional<std::vector<uint8_t>>(launcher_test::PositionOf(g)));
    int x = 0, y = 0;
    EXPECT_FALSE(d.IconCentre(x, y, 2000)) << "the icon went with it";
}

TEST(LauncherProgramsGui, SigtermEndsAsExitDoes) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.box().SetUser("LauncherState", Le32(1));
    d.Start();
    int x = 0, y = 0;
    ASSERT_TRUE(d.IconCentre(x, y)) << d.Errors();
    ::kill(d.process()->pid(), SIGTERM);
    EXPECT_EQ(d.process()->wait(std::chrono::seconds(20)), 0) << d.Errors();
    EXPECT_TRUE(d.box().UserBytes("Position").has_value()) << "stored while hidden too";
}

// The captions' band of the window on the screen: what a language shows.
std::string CaptionPixels(LauncherDesktop& d) {
    int x = 0, y = 0;
    d.ClientToScreen(4, 64, x, y);
    return kv::test::ScreenRegion(x, y, 192, 33);
}

TEST(LauncherProgramsGui, LanguageLibraryGivesTitleAndCaptionsWhereItsPathFits) {
    struct Case {
        const char* what;
        size_t folder_units; // 0: a short folder
        bool library;
        const char* title;
    } cases[] = {
        {"no library", 0, false, "^Pelvorant M5570 QD$"},
        {"library", 0, true, "^\\[kor\\] Pelvorant M5570 QD$"},
        {"folder and name fit 260", 241, true, "^\\[kor\\] Pelvorant M5570 QD$"},
        {"folder and name reach 260", 242, true, "^Pelvorant M5570 QD$"},
    };
    std::string builtin_captions;
    for (const auto& c : cases) {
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
        SleepMs(500);
        const std::string captions = CaptionPixels(d);
        const bool translated = std::string(c.title).find("kor") != std::string::npos;
        if (!translated && builtin_captions.empty())
            builtin_captions = captions;
        if (translated) {
            EXPECT_NE(captions, builtin_captions) << "the captions are the library's";
            d.Shot("window-kor");
        }
        // The translation's key-store names are not used: the position lands
        // in the Launcher's own key.
        EXPECT_EQ(d.RunAgain({"--exit"}, folder + "/kvlauncher"), 0);
        EXPECT_EQ(d.process()->wait(std::chrono::seconds(20)), 0);
        EXPECT_TRUE(d.box().UserBytes("Position").has_value());
    }
}

TEST(LauncherProgramsGui, SettingsWriteAllThreeOnOkAndNothingOnCancel) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    int x = 0, y = 0;
    d.ClientToScreen(100, 80, x, y);

    ASSERT_NE(d.OpenMenuAt(x, y), "");
    Xdo({"key", "l"}); // "&Launcher Settings..."
    std::string dialog = kv::test::WaitForWindowNamed("^Launcher Settings$");
    ASSERT_NE(dialog, "");
    SleepMs(500);
    const std::string before = kv::test::read_text(d.box().registry() + "/user.reg");
    Xdo({"key", "Escape"});
    ASSERT_TRUE(kv::test::WaitUntil([&] { return !kv::test::WindowViewable(dialog); },
                                    std::chrono::seconds(5)));
    EXPECT_EQ(kv::test::read_text(d.box().registry() + "/user.reg"), before) << "Cancel";

    ASSERT_NE(d.OpenMenuAt(x, y), "");
    Xdo({"key", "l"});
    dialog = kv::test::WaitForWindowNamed("^Launcher Settings$");
    ASSERT_NE(dialog, "");
    SleepMs(500);
    d.Shot("settings");
    Xdo({"key", "alt+s"}); // "&Start Launcher when you start Windows": off
    SleepMs(300);
    Xdo({"key", "Return"});
    ASSERT_TRUE(kv::test::WaitUntil([&] { return d.box().UserBytes("ShowSysTray").has_value(); },
                                    std::chrono::seconds(5)));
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
    const std::string about = kv::test::WaitForWindowNamed("^About$");
    ASSERT_NE(about, "");
    SleepMs(500);
    d.Shot("about");
    Xdo({"key", "alt+w"}); // "Kelo Vekar &Web Site"
    auto starts = WaitForStarts(d, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv,
              (std::vector<std::string>{"xdg-open", "https://www.kelovekar.example/"}));
    EXPECT_EQ(WaitForStarts(d, 2).size(), 1u) << "one press, one start";
    Xdo({"key", "Escape"});
    EXPECT_TRUE(kv::test::WaitUntil([&] { return !kv::test::WindowViewable(about); },
                                    std::chrono::seconds(5)));
}

} // namespace
