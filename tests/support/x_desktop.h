// Driving and watching windows on an X display the way a user's desktop
// does, through the outside tools xdotool, xwininfo, xprop, ImageMagick's
// import and tesseract, with trayer as the notification area and openbox as
// the window manager where a test wants them: for tests that run whole
// programs on a PrivateDisplay.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/background_process.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

// xdotool with args; its output without the final line break. ok (when
// given) tells whether it exited 0. A call that waits (search --sync) may
// want more time than the default.
std::string Xdo(const std::vector<std::string>& args, bool* ok = nullptr,
                std::chrono::seconds timeout = std::chrono::seconds(30));

// Key presses one at a time (xdotool key), each given time to be handled
// before the next.
void XdoKeys(const std::vector<std::string>& keys);
// Key presses one at a time, each sent once the program has handled the one
// before and gone back to waiting, as a user looks at the menu a key opened
// before pressing the next: a dialog that a key opens is there before the
// keys meant for it. The last key may end the program; a program that ends
// before it, or stays busy for a minute, fails the test.
void XdoKeys(const std::vector<std::string>& keys, pid_t program);

// Input as fast as it comes: xdotool command lines (its own chain of
// commands: "key", "keydown", "sleep", ...) run one after another, all of
// them rounds times over, each once the program has gone back to waiting
// after the one before. What was sent when the program was seen to have
// ended ("round 3: key --delay 0 alt+t p e"), "" when it lived through all.
// A program that stays busy for a minute fails the test.
std::string XdoWhileAlive(pid_t program, const std::vector<std::vector<std::string>>& commands,
                          int rounds);
// The command lines that send each key sequence at each of the delays
// between keys (xdotool key --delay, in milliseconds).
std::vector<std::vector<std::string>>
KeysAtDelays(const std::vector<std::vector<std::string>>& sequences,
             const std::vector<int>& delays_ms);
// The command line part that holds key down for ms milliseconds, which the
// display server repeats as a keyboard does (about 25 a second after
// 660 ms).
std::vector<std::string> HeldKey(const std::string& key, int ms);

// Moves the pointer to (x, y) on the screen and waits until it is there.
// (xdotool's mousemove --sync waits for the pointer to move, and so for
// fifteen seconds when it stands there already.)
void MovePointer(int x, int y);

// Clicks the point (x, y) of the window: a field that must have the focus
// whatever the program's own placing of it has reached.
void ClickInWindow(const std::string& window, int x, int y);

// Clicks the point dx left of the window's right edge and dy above its
// bottom: a button of a dialog's bottom row, where keys would press the one
// that has the focus.
void ClickFromBottomRight(const std::string& window, int dx, int dy);

// The ids of the windows whose name matches the regular expression name
// (only the viewable ones unless visible_only is false), one xdotool search
// of the whole tree. xdotool dies of the X error when a window it is looking
// at closes under it, which a busy machine makes likely while a program
// starts or ends: such a search is made again, so that an empty answer
// means no such window.
std::vector<std::string> WindowsNamed(const std::string& name, bool visible_only = true);

// The first visible window whose name matches the regular expression name,
// waiting up to timeout; "" when none shows. With visible_only false, a
// window that exists unmapped counts too.
std::string WaitForWindowNamed(const std::string& name,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20),
                               bool visible_only = true);

// Waits until the window's pixels have held still for `still`: it has drawn
// itself and its program has gone idle, so that what it defers to its first
// idle moment (a dialog placing the keyboard focus on its first field) is
// done before keys are sent. False when it never holds still in timeout.
bool WaitForStillWindow(const std::string& id, std::chrono::milliseconds still,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Asks the window to close as a window manager's close box does
// (WM_DELETE_WINDOW); false when it does not take that request.
bool WmClose(const std::string& id);

struct XGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool ok = false;
};
// Position (of the window's top-left corner on the screen) and size.
XGeometry WindowGeometry(const std::string& id);

// True while the window is viewable (mapped, and its parents mapped).
bool WindowViewable(const std::string& id);

// What a window manager's frame adds around a window it manages
// (_NET_FRAME_EXTENTS): its borders, and at the top its title bar.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool ok = false; // false while no window manager has framed the window
};
FrameExtents WindowFrameExtents(const std::string& id);

// The window's ancestor that is a child of the root (the window itself when
// it is one).
std::string TopLevelOf(const std::string& id);
// The children of the root, from the bottom of the stack to its top.
std::vector<std::string> StackingOrder();
// The viewable children of the root.
std::vector<std::string> ViewableTopLevels();
// The children of window id (as decimal ids).
std::vector<std::string> ChildWindows(const std::string& id);

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};
// The colour of the screen at (x, y), read by `import -window root`.
Rgb ScreenPixel(int x, int y);
// The colours of a rectangle of the screen as ImageMagick's text form: for
// comparing what two runs showed there.
std::string ScreenRegion(int x, int y, int width, int height);
// The whole screen as a PNG file (folders created); false on failure.
bool SaveScreen(const std::string& path);
// A rectangle of the screen as a PNG file (folders created).
bool SaveScreenRegion(int x, int y, int width, int height, const std::string& path);

// The line tesseract reads in a PNG of light text on a darker ground (a
// title bar's title): the picture is enlarged and made black on white
// first, into a PNG beside it (".ocr.png"). Its words as read, one blank
// apart; "" when nothing was read.
std::string ReadLightTextLine(const std::string& png);

// The colours of a rectangle of the screen, read at once: for finding what
// a window shows where without one `import` a pixel.
struct ScreenImage {
    int x = 0, y = 0, width = 0, height = 0; // the rectangle on the screen
    std::vector<Rgb> pixels;                 // row by row
    bool ok() const { return !pixels.empty(); }
    // The colour at (sx, sy) on the screen, which lies in the rectangle.
    const Rgb& at(int sx, int sy) const {
        return pixels[size_t(sy - y) * size_t(width) + size_t(sx - x)];
    }
};
ScreenImage GrabScreen(int x, int y, int width, int height);

void SleepMs(int ms);
// Polls cond every 50 ms until it holds or timeout passes; its last answer.
template <class F> bool WaitUntil(F cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        SleepMs(50);
    }
}

// trayer, Debian's XEmbed notification area, docked at the screen's top
// left corner (64 by 32 pixels), running while the object lives.
class Tray {
public:
    Tray();
    ~Tray();
    bool ok() const { return !window_.empty(); }
    const std::string& error() const { return error_; }
    // Its panel window, which holds the embedded icons as children.
    const std::string& window() const { return window_; }
    // The icons embedded now.
    std::vector<std::string> Icons() const;
    // Ends it (as a crashed or restarted panel does).
    void Stop();

private:
    std::unique_ptr<BackgroundProcess> process_;
    std::string window_;
    std::string error_;
};

// openbox, a common window manager, with its installed default
// configuration and theme, managing the display while the object lives: for
// tests of what a user sees of a window's title bar and frame. A user's own
// configuration and themes are kept out.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The font of an active window's title as the configuration sets it.
    struct Font {
        std::string name;
        double points = 0;
        bool bold = false;
    };
    const Font& title_font() const { return title_font_; }

private:
    TempDir home_{"kvwm"};
    std::unique_ptr<BackgroundProcess> process_;
    Font title_font_;
    std::string error_;
};

} // namespace kv::test
