/*
 * Gives a test its own display, an optional tray and a box of folders, runs the Launcher there and
 * drives it from outside. Start launches the program with the environment from Env, which points
 * its settings, prompts and records into the box. The mouse methods then act through xdotool, and
 * the reading methods parse the files left behind. Display, tool and tray failures are gathered in
 * problem_, so a test has to look there before it relies on the desktop.
 */
#include "launcher_gui_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/run_tool.h"

namespace launcher_test {

namespace fs = std::filesystem;
using kv::test::SleepMs;
using kv::test::Xdo;

// Used both for GTK's setting and for the spacing in DoubleClickIcon, which have to agree.
constexpr int kDoubleClickMs = 1500;

LauncherDesktop::LauncherDesktop(bool with_tray) {
    display_ = std::make_unique<kv::test::PrivateDisplay>();
    if (!display_->ok()) {
        problem_ = display_->error();
        return;
    }
    // Collects every missing tool, so that one run names them all.
    for (const char* tool : {"xdotool", "xwininfo", "import", "trayer"})
        if (!kv::test::have_tool(tool))
            problem_ += std::string(tool) + " is missing (scripts/setup.sh installs it); ";
    fs::create_directories(box_.dir() + "/run");
    // The folder serves as XDG_RUNTIME_DIR, which must be open to its owner alone.
    chmod((box_.dir() + "/run").c_str(), 0700);
    fs::create_directories(bin());
    kv::test::write_text(box_.dir() + "/prompts.script", "");
    // A double click is two presses within this many milliseconds: a loaded
    // machine may run xdotool's second press long after its first.
    fs::create_directories(box_.dir() + "/config/gtk-3.0");
    // GTK finds this file because Env sets XDG_CONFIG_HOME to the folder above it, so it has to be
    // written before the program starts.
    kv::test::write_text(box_.dir() + "/config/gtk-3.0/settings.ini",
                         "[Settings]\ngtk-double-click-time=" + std::to_string(kDoubleClickMs) +
                             "\n");
    if (with_tray && problem_.empty())
        StartTray();
}

LauncherDesktop::~LauncherDesktop() {
    // The program goes first, then the tray and last the display, because both are clients that
    // would lose their connection with it.
    if (process_ && process_->running())
        process_->kill();
    process_.reset();
    tray_.reset();
    display_.reset();
}

void LauncherDesktop::StartTray() {
    tray_ = std::make_unique<kv::test::Tray>();
    if (!tray_->ok())
        problem_ += tray_->error();
}

void LauncherDesktop::StopTray() {
    tray_.reset();
}

std::vector<std::pair<std::string, std::string>> LauncherDesktop::Env() const {
    const char* path = std::getenv("PATH");
    // The box's bin folder leads PATH, so programs placed there are found before the system's.
    std::vector<std::pair<std::string, std::string>> env = {
        {"KV_REGISTRY_DIR", box_.registry()},
        {"XDG_RUNTIME_DIR", box_.dir() + "/run"},
        {"KV_PROMPT_SCRIPT", box_.dir() + "/prompts.script"},
        {"KV_PROMPT_LOG", box_.dir() + "/prompts.log"},
        {"KV_RECORD_ARGV_FILE", record_file()},
        {"XDG_CONFIG_HOME", box_.dir() + "/config"},
        {"PATH", bin() + ":" + (path ? path : "/usr/bin:/bin")},
    };
    // GTK's own allocations are not the program's leaks.
    if (!std::getenv("LSAN_OPTIONS"))
        env.emplace_back("LSAN_OPTIONS",
                         "suppressions=" KV_SOURCE_DIR "/scripts/lsan.supp:print_suppressions=0");
    return env;
}

void LauncherDesktop::Start(const std::vector<std::string>& args, const std::string& program) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The remembered window belongs to the previous process and must be searched for afresh.
    window_.clear();
    process_ =
        std::make_unique<kv::test::BackgroundProcess>(argv, Env(), box_.dir() + "/launcher.err");
}

// Runs a further start to its end and gives its exit code; process_ and window_ still stand for
// the first one.
int LauncherDesktop::RunAgain(const std::vector<std::string>& args, const std::string& program) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    kv::test::ToolOptions o;
    o.env = Env();
    o.timeout = kLongWait;
    return kv::test::run_tool(argv, o).exit_code;
}

std::string LauncherDesktop::Window() {
    // Only a found window is remembered: after a failed search the next call looks again.
    if (window_.empty())
        window_ = kv::test::WaitForWindowNamed(title_, kLongWait, false);
    return window_;
}

// Finding the window comes first and has its own long wait. If there is none the answer is false,
// even when viewable is false.
bool LauncherDesktop::WaitViewable(bool viewable, std::chrono::milliseconds wait) {
    const std::string id = Window();
    return !id.empty() &&
           kv::test::WaitUntil([&] { return kv::test::WindowViewable(id) == viewable; }, wait);
}

// Polls because the icon joins the tray some time after the start. With several icons the last one
// listed is taken; x and y count only when the result is true.
bool LauncherDesktop::IconCentre(int& x, int& y, std::chrono::milliseconds wait) {
    std::vector<std::string> icons;
    if (!tray_ || !kv::test::WaitUntil(
                      [&] {
                          icons = tray_->Icons();
                          return !icons.empty();
                      },
                      wait))
        return false;
    kv::test::XGeometry g = kv::test::WindowGeometry(icons.back());
    x = g.x + g.width / 2;
    y = g.y + g.height / 2;
    return g.ok;
}

void LauncherDesktop::ClientToScreen(int cx, int cy, int& x, int& y) {
    kv::test::XGeometry g = kv::test::WindowGeometry(Window());
    // The picture is taken to be centred across the window and to start at its top. In a window at
    // x 100 that is 20 pixels wider than the picture, cx 5 becomes 100 + 10 + 5 = 115.
    x = g.x + (g.width - kPictureWidth) / 2 + cx;
    y = g.y + cy;
}

void LauncherDesktop::Click(int x, int y, int button) {
    kv::test::MovePointer(x, y);
    SleepMs(150);
    Xdo({"click", std::to_string(button)});
    SleepMs(300);
}

void LauncherDesktop::DoubleClickIcon() {
    int x = 0, y = 0;
    if (!IconCentre(x, y))
        return;
    // The toolkit would take the first press of this double click for the
    // third press of the last one.
    const auto apart = std::chrono::milliseconds(kDoubleClickMs + 200);
    // If the last double click was 600 ms ago, the sleep lasts the remaining 1100 of 1700 ms.
    const auto since = std::chrono::steady_clock::now() - last_double_click_;
    if (since < apart)
        std::this_thread::sleep_for(apart - since);
    kv::test::MovePointer(x, y);
    SleepMs(150);
    Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    last_double_click_ = std::chrono::steady_clock::now();
}

// Right-clicks at the point and returns the window that appears, or "" if none does. When no menu
// is expected only a short look is taken, so the test does not sit out the long wait.
std::string LauncherDesktop::OpenMenuAt(int x, int y, bool expected) {
    // The list must be taken before the click, since the menu is recognised as a window that was
    // not there earlier.
    const std::vector<std::string> before = kv::test::ViewableTopLevels();
    kv::test::MovePointer(x, y);
    SleepMs(150);
    Xdo({"click", "3"});
    std::string menu;
    kv::test::WaitUntil(
        [&] {
            const std::set<std::string> old(before.begin(), before.end());
            for (const std::string& id : kv::test::ViewableTopLevels())
                if (!old.count(id)) {
                    kv::test::XGeometry g = kv::test::WindowGeometry(id);
                    // New windows 20 pixels high or less are not taken for the menu.
                    if (g.ok && g.height > 20) {
                        menu = id;
                        return true;
                    }
                }
            return false;
        },
        expected ? kLongWait : kShortLook);
    // A loaded machine maps the menu before the toolkit has given it its
    // size: its geometry counts once it held still for three looks.
    if (menu.empty())
        return menu;
    int still = 0;
    kv::test::XGeometry last = kv::test::WindowGeometry(menu);
    kv::test::WaitUntil(
        [&] {
            SleepMs(100);
            const kv::test::XGeometry g = kv::test::WindowGeometry(menu);
            // Any change of size starts the count again: widths of 1, then 200 four times, give 0,
            // 1, 2 and 3. A menu that never settles is still returned after three seconds.
            still = g.ok && g.width == last.width && g.height == last.height ? still + 1 : 0;
            last = g;
            return still >= 3;
        },
        std::chrono::seconds(3));
    return menu;
}

std::vector<int> LauncherDesktop::Messages() const {
    std::vector<int> numbers;
    std::istringstream in(kv::test::read_text(box_.dir() + "/prompts.log"));
    // Each line of the log begins with its message number; one without a leading number counts as
    // 0.
    for (std::string line; std::getline(in, line);)
        numbers.push_back(std::atoi(line.c_str()));
    return numbers;
}

std::vector<std::string> LauncherDesktop::MessageCaptions() const {
    std::vector<std::string> captions;
    std::istringstream in(kv::test::read_text(box_.dir() + "/prompts.log"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');)
            fields.push_back(field);
        // The caption is the fourth field between tabs. A shorter line adds an empty caption, so
        // that the list keeps step with Messages, entry by entry.
        captions.push_back(fields.size() > 3 ? fields[3] : "");
    }
    return captions;
}

std::vector<kv::test::RecordedStart> LauncherDesktop::Starts() const {
    return kv::test::ReadRecordedStarts(record_file());
}

std::string LauncherDesktop::Errors() const {
    return kv::test::read_text(box_.dir() + "/launcher.err");
}

void LauncherDesktop::Shot(const std::string& name) {
    kv::test::SaveScreen(std::string(KV_BINARY_DIR) + "/test-artifacts/launcher/" + name + ".png");
}

std::vector<uint8_t> PositionOf(const kv::test::XGeometry& g) {
    // The far edges lie just outside the window: 300 by 200 at 10, 20 gives 10, 20, 310, 220, the
    // order in which "Position" is stored.
    return Rect(g.x, g.y, g.x + g.width, g.y + g.height);
}

} // namespace launcher_test
