// The Launcher run as a user runs it, on a private display with trayer as
// the notification area: the program, its key store, its prompt log and
// the stand-in that records what it starts.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "launcher_test_support.h"
#include "tests/support/background_process.h"
#include "tests/support/private_display.h"
#include "tests/support/recorded_starts.h"
#include "tests/support/x_desktop.h"

namespace launcher_test {

inline constexpr const char* kTitle = "^Pelvorant M5570 QD$";

// How long a test waits for what the Launcher must do: a deadline that only
// ends a hang, since a loaded machine starts the program and answers its
// input in its own time. A look for what must not happen is short instead.
inline constexpr std::chrono::seconds kLongWait{90};
inline constexpr std::chrono::seconds kShortLook{3};
// How long the Launcher may take to end once asked: many times what its end
// takes under a sanitizer on a loaded machine, while an end that waits for
// someone to answer a dialog never comes in it.
inline constexpr std::chrono::seconds kEndWait{20};
// The window's picture.
inline constexpr int kPictureWidth = 200;
inline constexpr int kPictureHeight = 102;

// The button picture frames' colours (res/make_pictures.py).
inline const kv::test::Rgb kIdleFrame = {0x30, 0x40, 0x60};
inline const kv::test::Rgb kLitFrame = {0xFF, 0xD0, 0x40};
inline const kv::test::Rgb kPressedFrame = {0xE0, 0x70, 0x20};

class LauncherDesktop {
public:
    // with_tray: trayer runs from the start.
    explicit LauncherDesktop(bool with_tray = true);
    ~LauncherDesktop();

    // Empty when the desktop is ready; else why not.
    const std::string& problem() const { return problem_; }
    Sandbox& box() { return box_; }
    kv::test::Tray* tray() { return tray_.get(); }
    void StartTray();
    void StopTray();

    // Starts the Launcher (program, arguments); the environment points it at
    // this desktop's key store, runtime folder, prompt script and recorder.
    void Start(const std::vector<std::string>& args = {}, const std::string& program = KV_LAUNCHER);
    kv::test::BackgroundProcess* process() { return process_.get(); }
    // Runs a further start to its end; its exit code.
    int RunAgain(const std::vector<std::string>& args, const std::string& program = KV_LAUNCHER);
    std::vector<std::pair<std::string, std::string>> Env() const;

    // The Launcher's window, shown or not; "" when it never appears.
    std::string Window();
    // The title (a regular expression) Window() looks for.
    void SetTitle(const std::string& title) {
        title_ = title;
        window_.clear();
    }
    bool WaitViewable(bool viewable, std::chrono::milliseconds wait = kLongWait);
    // The embedded tray icon's centre; false when there is none.
    bool IconCentre(int& x, int& y, std::chrono::milliseconds wait = kLongWait);
    // A point of the window's picture (bitmap 129, 200 by 102), on the
    // screen: a window wider than the picture shows it centred.
    void ClientToScreen(int cx, int cy, int& x, int& y);

    void Click(int x, int y, int button = 1);
    // A double click on the tray icon. The Launcher's toolkit counts two
    // presses as one double click within a generous time (Env gives it
    // one), and never a press that follows a double click that soon: a
    // double click waits for that time to pass since the last one.
    void DoubleClickIcon();
    // The pop-up menu that a right press at (x, y) opens: its window, or ""
    // when none opens (waited for as long as expected says it should come).
    std::string OpenMenuAt(int x, int y, bool expected = true);

    // Prompt numbers and captions the Launcher showed.
    std::vector<int> Messages() const;
    std::vector<std::string> MessageCaptions() const;
    std::vector<kv::test::RecordedStart> Starts() const;
    std::string record_file() const { return box_.dir() + "/starts"; }
    std::string Errors() const;
    // A PNG of the screen in the build's test-artifacts/launcher/.
    void Shot(const std::string& name);

    // A folder put first in the Launcher's PATH.
    std::string bin() const { return box_.dir() + "/bin"; }

private:
    Sandbox box_;
    std::unique_ptr<kv::test::PrivateDisplay> display_;
    std::unique_ptr<kv::test::Tray> tray_;
    std::unique_ptr<kv::test::BackgroundProcess> process_;
    std::string window_;
    std::string title_ = kTitle;
    std::string problem_;
    std::chrono::steady_clock::time_point last_double_click_{};
};

// A Rect of the window's geometry as "Position" stores it.
std::vector<uint8_t> PositionOf(const kv::test::XGeometry& g);

} // namespace launcher_test
