// The Launcher's window and tray icon as a user meets them: a private X
// display with trayer as the notification area, driven with xdotool and
// watched with xwininfo and screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "launcher_gui_support.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/files.h"
#include "tests/support/wx/wx_host.h"

namespace {

namespace fs = std::filesystem;
using kv::test::SleepMs;
using kv::test::Xdo;
using launcher_test::LauncherDesktop;
using launcher_test::Le32;

#define NEED_DESKTOP(d)                                                                            \
    if (!(d).problem().empty())                                                                    \
    GTEST_FAIL() << (d).problem()

// Button 1002 and 1003 in client pixels: their top-left corners and centres.
constexpr int kEditorX = 15, kEditorY = 11, kPushScanX = 115;
constexpr int kButtonW = 70, kButtonH = 48;

kv::test::Rgb FrameOf(LauncherDesktop& d, int button_x) {
    int x = 0, y = 0;
    d.ClientToScreen(button_x + 2, kEditorY + 2, x, y);
    return kv::test::ScreenPixel(x, y);
}

// The button's frame once it shows colour: a loaded machine repaints in its
// own time. What it shows at the deadline otherwise.
kv::test::Rgb FrameBecomes(LauncherDesktop& d, int button_x, const kv::test::Rgb& colour) {
    kv::test::Rgb now;
    kv::test::WaitUntil([&] { return (now = FrameOf(d, button_x)) == colour; },
                        launcher_test::kLongWait);
    return now;
}

void MoveTo(LauncherDesktop& d, int cx, int cy) {
    int x = 0, y = 0;
    d.ClientToScreen(cx, cy, x, y);
    kv::test::MovePointer(x, y);
}

TEST(LauncherWindowGui, HiddenStartShowsOnlyTheIconAndDoubleClicksToggle) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.box().SetUser("LauncherState", Le32(1));
    d.Start();
    int x = 0, y = 0;
    ASSERT_TRUE(d.IconCentre(x, y)) << d.Errors();
    // It never flashes up: no window of its title is viewable at any poll.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(kv::test::WindowsNamed(launcher_test::kTitle).empty()) << "poll " << i;
        SleepMs(50);
    }
    d.DoubleClickIcon();
    EXPECT_TRUE(d.WaitViewable(true)) << "a double-click shows it";
    d.Shot("window");
    d.DoubleClickIcon();
    EXPECT_TRUE(d.WaitViewable(false)) << "a second one hides it";
    // A single click changes nothing.
    d.Click(x, y);
    SleepMs(700);
    EXPECT_FALSE(kv::test::WindowViewable(d.Window()));
    EXPECT_TRUE(d.process()->running());
}

TEST(LauncherWindowGui, TrayMenuOffersOpenLauncherOnlyWhileHidden) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.box().SetUser("LauncherState", Le32(1));
    d.Start();
    int x = 0, y = 0;
    ASSERT_TRUE(d.IconCentre(x, y)) << d.Errors();
    std::string hidden_menu = d.OpenMenuAt(x, y);
    ASSERT_NE(hidden_menu, "") << "a right press opens the menu";
    d.Shot("menu");
    const int hidden_height = kv::test::WindowGeometry(hidden_menu).height;
    // Its first item, "&Open Launcher", by its access key.
    Xdo({"key", "o"});
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();

    std::string shown_menu = d.OpenMenuAt(x, y);
    ASSERT_NE(shown_menu, "");
    const int shown_height = kv::test::WindowGeometry(shown_menu).height;
    EXPECT_GT(hidden_height, shown_height) << "one item fewer while shown";
    EXPECT_LT(hidden_height - shown_height, shown_height / 3) << "exactly one item";
    Xdo({"key", "o"}); // no item of that key now
    SleepMs(300);
    Xdo({"key", "Escape"});
    SleepMs(300);
    EXPECT_TRUE(kv::test::WindowViewable(d.Window())) << "nothing toggled it";
}

TEST(LauncherWindowGui, RestartedTrayGetsTheIconBack) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    int x = 0, y = 0;
    ASSERT_TRUE(d.IconCentre(x, y)) << d.Errors();
    d.StopTray();
    SleepMs(500);
    d.StartTray();
    ASSERT_TRUE(d.tray()->ok()) << d.tray()->error();
    EXPECT_TRUE(d.IconCentre(x, y)) << "the icon is embedded in the new tray";
    EXPECT_TRUE(d.process()->running());
}

TEST(LauncherWindowGui, WithoutATrayTheWindowIsNeverLost) {
    for (bool hidden_start : {false, true}) {
        SCOPED_TRACE(hidden_start ? "LauncherState 1" : "LauncherState 0");
        LauncherDesktop d(false);
        NEED_DESKTOP(d);
        if (hidden_start)
            d.box().SetUser("LauncherState", Le32(1));
        d.Start();
        ASSERT_TRUE(d.WaitViewable(true)) << "it starts iconified, never unmapped";
        ASSERT_TRUE(kv::test::WmClose(d.Window()));
        SleepMs(800);
        EXPECT_TRUE(kv::test::WindowViewable(d.Window())) << "closing iconifies it";
        Xdo({"windowfocus", "--sync", d.Window()});
        Xdo({"key", "alt+F4"});
        SleepMs(800);
        EXPECT_TRUE(kv::test::WindowViewable(d.Window()));
        EXPECT_TRUE(d.process()->running());
    }
}

TEST(LauncherWindowGui, CloseHidesOrEndsAsShowSysTraySays) {
    {
        LauncherDesktop d;
        NEED_DESKTOP(d);
        d.box().SetUser("ShowSysTray", Le32(1));
        d.Start();
        ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
        ASSERT_TRUE(kv::test::WmClose(d.Window()));
        EXPECT_TRUE(d.WaitViewable(false)) << "hidden";
        int x = 0, y = 0;
        EXPECT_TRUE(d.IconCentre(x, y)) << "the icon stays";
        EXPECT_TRUE(d.process()->running());
    }
    {
        LauncherDesktop d;
        NEED_DESKTOP(d);
        d.box().SetUser("ShowSysTray", Le32(0));
        d.Start();
        ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
        Xdo({"windowmove", "--sync", d.Window(), "123", "77"});
        SleepMs(300);
        const kv::test::XGeometry g = kv::test::WindowGeometry(d.Window());
        ASSERT_TRUE(kv::test::WmClose(d.Window()));
        EXPECT_EQ(d.process()->wait(launcher_test::kLongWait), 0) << d.Errors();
        EXPECT_EQ(d.box().UserBytes("Position"),
                  std::optional<std::vector<uint8_t>>(launcher_test::PositionOf(g)));
        EXPECT_EQ(g.x, 123);
        EXPECT_GE(g.width, launcher_test::kPictureWidth) << "bitmap 129's size at least";
        EXPECT_EQ(g.height, launcher_test::kPictureHeight);
    }
}

TEST(LauncherWindowGui, StoredPositionIsUsedOnlyOnTheScreen) {
    struct Case {
        std::vector<uint8_t> position;
        bool centred;
    } cases[] = {
        {launcher_test::Rect(30, 40, 230, 142), false},
        {launcher_test::Rect(-2000, -2000, -1800, -1898), true},
    };
    for (const auto& c : cases) {
        LauncherDesktop d;
        NEED_DESKTOP(d);
        d.box().SetUser("Position", c.position);
        d.Start();
        ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
        SleepMs(300);
        const kv::test::XGeometry g = kv::test::WindowGeometry(d.Window());
        // The test display is 1280 by 1024.
        EXPECT_EQ(g.x, c.centred ? (1280 - g.width) / 2 : 30);
        EXPECT_EQ(g.y, c.centred ? (1024 - g.height) / 2 : 40);
    }
}

// A window manager draws the title in the system's font, bold, centred
// between the window icon and three buttons: the window is wide enough for
// the whole title with three buttons' room on either side, and shows its
// picture centred with the buttons on it and the picture's edges run on.
TEST(LauncherWindowGui, TheWindowIsWideEnoughForItsWholeTitle) {
    ASSERT_TRUE(kv::test::StartWx()) << "the title is measured in this process's toolkit";
    const wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
    wxScreenDC dc;
    dc.SetFont(bold);
    const int title = dc.GetTextExtent("Pelvorant M5570 QD").x;
    ASSERT_GT(title, 0);
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    ASSERT_TRUE(kv::test::WaitForStillWindow(d.Window(), std::chrono::milliseconds(500)));
    d.Shot("title-width");
    const kv::test::XGeometry g = kv::test::WindowGeometry(d.Window());
    // Buttons as high as a title bar (20 pixels, openbox's, where no window
    // manager tells its own), three on either side of a centred title.
    constexpr int kButton = 20;
    EXPECT_GE(g.width, title + 2 * 3 * kButton) << "title " << title << " pixels";
    EXPECT_EQ(g.height, launcher_test::kPictureHeight);
    EXPECT_EQ(FrameOf(d, kEditorX), launcher_test::kIdleFrame);
    EXPECT_EQ(FrameOf(d, kPushScanX), launcher_test::kIdleFrame);
    // The picture's rows are one colour each: its left and right edges run
    // on to the window's, under the captions' rule too.
    for (int y : {4, 40, 63}) {
        int px = 0, py = 0;
        d.ClientToScreen(0, y, px, py);
        const kv::test::Rgb picture = kv::test::ScreenPixel(px, py);
        EXPECT_EQ(kv::test::ScreenPixel(g.x, py), picture) << "left edge, row " << y;
        EXPECT_EQ(kv::test::ScreenPixel(g.x + g.width - 1, py), picture) << "right edge, row " << y;
    }
}

TEST(LauncherWindowGui, DraggingTheBodyMovesTheWindow) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    const kv::test::XGeometry before = kv::test::WindowGeometry(d.Window());
    MoveTo(d, 100, 90); // the body between the captions
    Xdo({"mousedown", "1"});
    SleepMs(200);
    for (int step = 1; step <= 10; ++step) {
        Xdo({"mousemove_relative", "--sync", "4", "3"});
        SleepMs(60);
    }
    Xdo({"mouseup", "1"});
    // The window follows the pointer as the Launcher gets to the moves.
    kv::test::XGeometry after;
    kv::test::WaitUntil(
        [&] {
            after = kv::test::WindowGeometry(d.Window());
            return after.x - before.x == 40 && after.y - before.y == 30;
        },
        launcher_test::kLongWait);
    EXPECT_EQ(after.x - before.x, 40);
    EXPECT_EQ(after.y - before.y, 30);
    EXPECT_EQ(after.width, before.width);
}

TEST(LauncherWindowGui, RightClickMenuOnlyBelowTheCaptionBandAndKeysNeverClose) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    int x = 0, y = 0;
    d.ClientToScreen(100, 5, x, y);
    EXPECT_EQ(d.OpenMenuAt(x, y, false), "") << "the caption band gives no menu";
    d.ClientToScreen(kEditorX + 30, kEditorY + 30, x, y);
    EXPECT_EQ(d.OpenMenuAt(x, y, false), "") << "nor does a button";
    d.ClientToScreen(100, 80, x, y);
    EXPECT_NE(d.OpenMenuAt(x, y), "") << "the body below it does";
    Xdo({"key", "Escape"});
    SleepMs(300);
    Xdo({"windowfocus", "--sync", d.Window()});
    for (const char* key : {"Return", "Escape", "KP_Enter"}) {
        Xdo({"key", key});
        SleepMs(300);
        EXPECT_TRUE(kv::test::WindowViewable(d.Window())) << key;
    }
    EXPECT_TRUE(d.process()->running());
    Xdo({"key", "alt+F4"});
    EXPECT_TRUE(d.WaitViewable(false)) << "Alt+F4 hides it";
    EXPECT_TRUE(d.process()->running());
}

TEST(LauncherWindowGui, ButtonPicturesFollowThePointer) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    ASSERT_TRUE(d.WaitViewable(true)) << d.Errors();
    MoveTo(d, 100, 90);
    EXPECT_EQ(FrameBecomes(d, kEditorX, launcher_test::kIdleFrame), launcher_test::kIdleFrame);
    EXPECT_EQ(FrameBecomes(d, kPushScanX, launcher_test::kIdleFrame), launcher_test::kIdleFrame);
    MoveTo(d, kEditorX + kButtonW / 2, kEditorY + kButtonH / 2);
    EXPECT_EQ(FrameBecomes(d, kEditorX, launcher_test::kLitFrame), launcher_test::kLitFrame)
        << "lit under the pointer";
    EXPECT_EQ(FrameOf(d, kPushScanX), launcher_test::kIdleFrame);
    d.Shot("lit-button");
    // Leaving at once, with no stop on the way.
    MoveTo(d, 100, 95);
    EXPECT_EQ(FrameBecomes(d, kEditorX, launcher_test::kIdleFrame), launcher_test::kIdleFrame)
        << "idle again";
    MoveTo(d, kPushScanX + 10, kEditorY + 10);
    EXPECT_EQ(FrameBecomes(d, kPushScanX, launcher_test::kLitFrame), launcher_test::kLitFrame);
    Xdo({"mousedown", "1"});
    EXPECT_EQ(FrameBecomes(d, kPushScanX, launcher_test::kPressedFrame),
              launcher_test::kPressedFrame)
        << "pressed";
    MoveTo(d, 100, 95); // off the button with the button held
    EXPECT_EQ(FrameBecomes(d, kPushScanX, launcher_test::kIdleFrame), launcher_test::kIdleFrame)
        << "pressed only over it";
    Xdo({"mouseup", "1"});
    SleepMs(500);
    EXPECT_TRUE(d.Messages().empty()) << "a press released elsewhere is no click";
}

// The tray menu's keys as fast as a held key or a busy display hands them
// over, through its Start submenu and back, at 20 ms and less between keys
// and with the arrows held down: the Launcher lives through it and starts
// nothing.
TEST(LauncherWindowGui, TrayMenuKeysAsFastAsTheyComeLeaveTheLauncherRunning) {
    LauncherDesktop d;
    NEED_DESKTOP(d);
    d.Start();
    int x = 0, y = 0;
    ASSERT_TRUE(d.IconCentre(x, y)) << d.Errors();
    ASSERT_NE(d.OpenMenuAt(x, y), "") << "a right press on the icon opens the menu";
    Xdo({"key", "Escape"});
    ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(d.process()->pid()));
    // Arrows only, never a key that runs a command: Right opens "&Start",
    // Escape closes a level.
    using Keys = std::vector<std::string>;
    const std::vector<Keys> walks = {
        {"Down", "Down", "Right", "Down", "Up", "Left", "Down", "Up", "Right", "Escape", "Escape"},
        {"Up", "Up", "Up", "Right", "Down", "Escape", "Down", "Right", "Escape", "Escape"},
    };
    std::vector<std::vector<std::string>> commands;
    for (std::vector<std::string> keys : kv::test::KeysAtDelays(walks, {20, 5, 0})) {
        // Each walk on the menu that a right press opens just before it.
        keys.insert(keys.begin(), {"click", "3"});
        commands.push_back(std::move(keys));
    }
    std::vector<std::string> held = {"click", "3"};
    for (const char* arrow : {"Down", "Right", "Up", "Left"}) {
        const std::vector<std::string> key = kv::test::HeldKey(arrow, 1000);
        held.insert(held.end(), key.begin(), key.end());
    }
    held.insert(held.end(), {"key", "Escape", "Escape", "Escape"});
    commands.push_back(held);
    const std::string ended = kv::test::XdoWhileAlive(d.process()->pid(), commands, 4);
    EXPECT_EQ(ended, "") << "the Launcher ended after the keys\n" << d.Errors();
    EXPECT_TRUE(d.process()->running());
    EXPECT_TRUE(d.Starts().empty()) << "a key ran a command";
    EXPECT_TRUE(d.Messages().empty());
}

} // namespace
