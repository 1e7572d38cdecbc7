/*
 * Drives and observes an X display from outside the program under test, by running command line
 * tools (xdotool, xwininfo, xprop, import) and reading their output. Window ids go between the
 * functions as decimal strings, the form xdotool prints, so ids that xwininfo lists in hexadecimal
 * are converted first. Input functions send keys and clicks and then wait, either a fixed time or
 * until the program is back to waiting for events. Tray and WindowManager each run a desktop
 * program for as long as the object lives, and put into an error text whatever kept it from
 * starting.
 */
#include "tests/support/x_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/event_loop_wait.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

namespace kv::test {

namespace {

// Base 16 accepts the "0x" and stops at the first character that is no hex digit, so the rest of a
// line may follow: "0x1a (has no name)" gives "26". Text without a number throws.
std::string Decimal(const std::string& hex) {
    return std::to_string(std::stoul(hex, nullptr, 16));
}

// "0x..." ids of the windows xwininfo lists one per line after a header.
std::vector<std::string> ListedIds(const std::string& text) {
    std::vector<std::string> ids;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("0x");
        // The header lines carry "0x" ids too, of the window asked about, its parent and the root;
        // without these tests they would be taken for children.
        if (at == std::string::npos || line.find("children") != std::string::npos ||
            line.find("Root window") != std::string::npos ||
            line.find("Parent window") != std::string::npos ||
            line.find("Window id") != std::string::npos)
            continue;
        ids.push_back(Decimal(line.substr(at)));
    }
    return ids;
}

// ImageMagick's geometry of a rectangle (-crop).
std::string CropGeometry(int x, int y, int width, int height) {
    // The size comes first and the offset after it: x 10, y 20, width 300, height 40 give
    // "300x40+10+20".
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
           std::to_string(y);
}

std::string Field(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return "";
    const size_t from = at + label.size();
    // Runs to the end of the line and keeps the blanks after the label. On a last line without a
    // newline the count is huge, and substr cuts it to what is left.
    return text.substr(from, text.find('\n', from) - from);
}

} // namespace

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string Xdo(const std::vector<std::string>& args, bool* ok, std::chrono::seconds timeout) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolOptions o;
    o.timeout = timeout;
    ToolResult r = run_tool(argv, o);
    // The output is returned after a failed run as well; only ok tells a failure from a command
    // that prints nothing.
    if (ok)
        *ok = r.ok();
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void XdoKeys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        Xdo({"key", k});
        SleepMs(300);
    }
}

void XdoKeys(const std::vector<std::string>& keys, pid_t program) {
    for (size_t i = 0; i < keys.size(); ++i) {
        // xdotool ends after a round trip to the server, which has by then
        // sent the key on to the program: a program seen waiting after it
        // has handled the key.
        Xdo({"key", keys[i]});
        // Waits after each key, so the next one is not sent while the program is still handling
        // this one.
        if (WaitUntilWaitingForEvents(program))
            continue;
        // The last key may end the program (Esc, or Return on OK).
        if (i + 1 == keys.size() && Ended(program))
            return;
        ADD_FAILURE() << "after the key " << keys[i]
                      << (Ended(program) ? " the program ended"
                                         : " the program did not get back to waiting in a minute");
        return;
    }
}

// Returns the command after which the program ended, as in "round 2: key Escape". The result is ""
// when the program outlived all rounds, and also when it stopped responding, which is recorded as
// a test failure instead.
std::string XdoWhileAlive(pid_t program, const std::vector<std::vector<std::string>>& commands,
                          int rounds) {
    for (int round = 1; round <= rounds; ++round)
        for (const std::vector<std::string>& command : commands) {
            Xdo(command);
            if (WaitUntilWaitingForEvents(program))
                continue;
            std::string sent = "round " + std::to_string(round) + ":";
            for (const std::string& arg : command)
                sent += " " + arg;
            if (Ended(program))
                return sent;
            ADD_FAILURE() << "after " << sent << " the program did not get back to waiting";
            return "";
        }
    return "";
}

// Makes one xdotool command for each pair of sequence and delay, grouped by sequence: two
// sequences and three delays give six commands, the first three with the first sequence's keys.
std::vector<std::vector<std::string>>
KeysAtDelays(const std::vector<std::vector<std::string>>& sequences,
             const std::vector<int>& delays_ms) {
    std::vector<std::vector<std::string>> commands;
    for (const std::vector<std::string>& keys : sequences)
        for (int delay : delays_ms) {
            std::vector<std::string> command = {"key", "--delay", std::to_string(delay)};
            command.insert(command.end(), keys.begin(), keys.end());
            commands.push_back(std::move(command));
        }
    return commands;
}

std::vector<std::string> HeldKey(const std::string& key, int ms) {
    // One xdotool run does all three parts, so starting a process does not lengthen the hold.
    // "Down" and 1500 ms give keydown Down, sleep 1.500000, keyup Down.
    return {"keydown", key, "sleep", std::to_string(ms / 1000.0), "keyup", key};
}

void MovePointer(int x, int y) {
    // The newline after Y keeps Y=10 from matching Y=100. Xdo strips the last newline of its
    // output, so the comparison below puts one back.
    const std::string at = "X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n";
    Xdo({"mousemove", std::to_string(x), std::to_string(y)});
    // The outcome is not reported: after five seconds without the pointer at its place the
    // function returns all the same.
    WaitUntil(
        [&] {
            return (Xdo({"getmouselocation", "--shell"}) + "\n").rfind(at, 0) == 0;
        },
        std::chrono::seconds(5));
}

void ClickInWindow(const std::string& window, int x, int y) {
    // Two moves inside the target: GTK takes a click only on a button
    // that saw the pointer enter it.
    for (int step : {2, 0}) {
        // The first move stops 2 pixels left of the target and the second lands on it, so x has to
        // be at least 2 pixels inside the button's left edge.
        Xdo({"mousemove", "--window", window, std::to_string(x - step), std::to_string(y)});
        SleepMs(200);
    }
    Xdo({"click", "1"});
    SleepMs(700);
}

void ClickFromBottomRight(const std::string& window, int dx, int dy) {
    // Counts from the far corner, for buttons that keep their distance to it: in a window of 400
    // by 300, dx 50 and dy 20 click at 350, 280.
    const XGeometry g = WindowGeometry(window);
    ClickInWindow(window, g.width - dx, g.height - dy);
}

// xdotool reads name as a regular expression that may match any part of a title; "^panel$" asks
// for the whole of it.
std::vector<std::string> WindowsNamed(const std::string& name, bool visible_only) {
    std::vector<std::string> argv = {"xdotool", "search", "--name", name};
    // Position 2 is just after "search", so the flag is read as an option of the search.
    if (visible_only)
        argv.insert(argv.begin() + 2, "--onlyvisible");
    ToolOptions o;
    o.timeout = std::chrono::seconds(30);
    // A search upset by a vanishing window is repeated at once, up to 50 times; the result of the
    // run after that is taken as it is.
    for (int attempt = 0;; ++attempt) {
        const ToolResult r = run_tool(argv, o);
        // No match is exit 1 and a quiet stderr; a window gone mid-search
        // is exit 1 and Xlib's report.
        if (r.exit_code == 1 && r.err.find("X Error") != std::string::npos && attempt < 50)
            continue;
        std::vector<std::string> ids;
        if (r.ok()) {
            std::istringstream in(r.out);
            for (std::string line; std::getline(in, line);)
                if (!line.empty())
                    ids.push_back(line);
        }
        return ids;
    }
}

std::string WaitForWindowNamed(const std::string& name, std::chrono::milliseconds timeout,
                               bool visible_only) {
    std::string id;
    WaitUntil(
        [&] {
            const std::vector<std::string> ids = WindowsNamed(name, visible_only);
            // With several matches the first one listed is taken.
            if (!ids.empty())
                id = ids.front();
            return !id.empty();
        },
        timeout);
    return id;
}

// Compares shots of the screen area the window covers, so a change in something lying over the
// window also counts as movement.
bool WaitForStillWindow(const std::string& id, std::chrono::milliseconds still,
                        std::chrono::milliseconds timeout) {
    auto pixels = [&] {
        // Asked again for each shot, so the crop follows a window that moves or changes its size.
        const XGeometry g = WindowGeometry(id);
        if (!g.ok)
            return std::string();
        return run_tool({"import", "-window", "root", "-crop",
                         CropGeometry(g.x, g.y, g.width, g.height), "-depth", "8", "rgb:-"})
            .out;
    };
    std::string last = pixels();
    auto since = std::chrono::steady_clock::now();
    return WaitUntil(
        [&] {
            SleepMs(150);
            std::string now = pixels();
            // An empty shot means that the window or the capture failed. It starts the still time
            // again, so a window that is gone does not pass for a still one.
            if (now.empty() || now != last) {
                last = std::move(now);
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since >= still;
        },
        timeout);
}

bool WmClose(const std::string& id) {
    // True means that the request was sent, not that the window has closed; a caller that needs it
    // gone has to wait for that.
    return run_tool({std::string(KV_SUPPORT_BINARY_DIR) + "/kv_test_wm_close", id}).ok();
}

XGeometry WindowGeometry(const std::string& id) {
    XGeometry g;
    ToolResult r = run_tool({"xwininfo", "-id", id});
    if (!r.ok())
        return g;
    // stoi skips the blanks Field keeps and throws on an empty field. As ok is set last, it stays
    // false when one number is missing, even if earlier members are already filled.
    try {
        g.x = std::stoi(Field(r.out, "Absolute upper-left X:"));
        g.y = std::stoi(Field(r.out, "Absolute upper-left Y:"));
        g.width = std::stoi(Field(r.out, "Width:"));
        g.height = std::stoi(Field(r.out, "Height:"));
        g.ok = true;
    } catch (const std::exception&) {
    }
    return g;
}

bool WindowViewable(const std::string& id) {
    ToolResult r = run_tool({"xwininfo", "-id", id});
    // X calls a window viewable only when it and all its ancestors are mapped, so a mapped child
    // of an unmapped window gives false.
    return r.ok() && Field(r.out, "Map State:").find("IsViewable") != std::string::npos;
}

FrameExtents WindowFrameExtents(const std::string& id) {
    FrameExtents e;
    const ToolResult r = run_tool({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
    static const std::regex four(R"(= (\d+), (\d+), (\d+), (\d+))");
    std::smatch m;
    // The property lists left, right, top, bottom, in that order. Where no window manager has set
    // it, xprop prints no numbers and ok stays false.
    if (r.ok() && std::regex_search(r.out, m, four)) {
        e.left = std::stoi(m[1]);
        e.right = std::stoi(m[2]);
        e.top = std::stoi(m[3]);
        e.bottom = std::stoi(m[4]);
        e.ok = true;
    }
    return e;
}

// Climbs from parent to parent until the parent is the root. Under a window manager that puts
// windows into frames, the result is the frame and not the program's own window.
std::string TopLevelOf(const std::string& id) {
    std::string current = id;
    // Bounds the climb, as each level costs a process; after 16 levels the window reached so far
    // is returned.
    for (int depth = 0; depth < 16; ++depth) {
        ToolResult r = run_tool({"xwininfo", "-id", current, "-tree"});
        // The label ends in a blank so that the field begins with the id itself; cutting at the
        // next blank then drops the window's name.
        const std::string parent = Field(r.out, "Parent window id: ");
        const std::string root = Field(r.out, "Root window id: ");
        if (parent.empty() || root.empty())
            return current;
        const std::string p = Decimal(parent.substr(0, parent.find(' ')));
        if (p == Decimal(root.substr(0, root.find(' '))))
            return current;
        current = p;
    }
    return current;
}

std::vector<std::string> StackingOrder() {
    ToolResult r = run_tool({"xwininfo", "-root", "-children"});
    std::vector<std::string> ids = ListedIds(r.out);
    // The result runs from bottom to top: where two windows overlap, the later entry covers the
    // earlier one.
    std::reverse(ids.begin(), ids.end()); // xwininfo lists the top first
    return ids;
}

std::vector<std::string> ViewableTopLevels() {
    std::vector<std::string> out;
    // Keeps the bottom to top order. A window that vanishes between the listing and its query
    // counts as not viewable and is left out.
    for (const std::string& id : StackingOrder())
        if (WindowViewable(id))
            out.push_back(id);
    return out;
}

std::vector<std::string> ChildWindows(const std::string& id) {
    // Lists direct children only, unlike the -tree listing that Tray::Icons reads, which goes down
    // all levels.
    ToolResult r = run_tool({"xwininfo", "-id", id, "-children"});
    return ListedIds(r.out);
}

Rgb ScreenPixel(int x, int y) {
    Rgb c;
    ToolResult r = run_tool(
        {"import", "-window", "root", "-crop", CropGeometry(x, y, 1, 1), "-depth", "8", "txt:-"});
    // import's text form gives a pixel's channels in parentheses, 0 to 255 at depth 8, as in
    // "(0,128,0)". Without a match the colour keeps its default members.
    static const std::regex rgb(R"(\((\d+),(\d+),(\d+)\))");
    std::smatch m;
    if (r.ok() && std::regex_search(r.out, m, rgb)) {
        c.r = std::stoi(m[1]);
        c.g = std::stoi(m[2]);
        c.b = std::stoi(m[3]);
    }
    return c;
}

std::string ScreenRegion(int x, int y, int width, int height) {
    ToolResult r = run_tool({"import", "-window", "root", "-crop",
                             CropGeometry(x, y, width, height), "-depth", "8", "txt:-"});
    // One line of text per pixel, handy for comparing two states of a region; "" stands for a
    // failed capture, so two failures compare equal.
    return r.ok() ? r.out : "";
}

ScreenImage GrabScreen(int x, int y, int width, int height) {
    ScreenImage image;
    if (width <= 0 || height <= 0)
        return image;
    const ToolResult r =
        run_tool({"import", "-window", "root", "-crop", CropGeometry(x, y, width, height),
                  "+repage", "-depth", "8", "rgb:-"});
    // Widened before the multiplication, so that large sizes do not overflow an int.
    const size_t count = size_t(width) * size_t(height);
    // Raw output has three bytes per pixel and no header: 10 by 4 pixels are 120 bytes. A region
    // reaching past the screen's edge comes back smaller and is refused here, since its rows would
    // no longer line up with width.
    if (!r.ok() || r.out.size() != 3 * count)
        return image;
    image.x = x;
    image.y = y;
    image.width = width;
    image.height = height;
    image.pixels.resize(count);
    // Pixels go row by row from the top left, so the one at column c of row r has index r * width
    // + c. The casts matter where char is signed: a byte of 200 would otherwise read as -56.
    for (size_t i = 0; i < count; ++i)
        image.pixels[i] = {uint8_t(r.out[3 * i]), uint8_t(r.out[3 * i + 1]),
                           uint8_t(r.out[3 * i + 2])};
    return image;
}

bool SaveScreen(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return run_tool({"import", "-window", "root", path}).ok();
}

bool SaveScreenRegion(int x, int y, int width, int height, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // +repage drops the region's offset on the screen, so the picture holds the region alone,
    // starting at 0, 0.
    return run_tool({"import", "-window", "root", "-crop", CropGeometry(x, y, width, height),
                     "+repage", path})
        .ok();
}

std::string ReadLightTextLine(const std::string& png) {
    // Tesseract reads dark print on white: four times the size, so that a
    // title bar's small font has strokes of several pixels, and every pixel
    // lighter than the ground's gradient made ink.
    const std::string prepared = std::filesystem::path(png).replace_extension(".ocr.png").string();
    // The steps work in this order: the threshold turns light pixels white and all others black,
    // and the negation then swaps them, which leaves dark letters on white. The prepared picture
    // stays beside the original, "title.png" giving "title.ocr.png".
    if (!run_tool({"convert", png, "-colorspace", "Gray", "-resize", "400%", "-threshold", "80%",
                   "-negate", prepared})
             .ok())
        return "";
    // One line of text (--psm 7) rather than a page's layout of blocks.
    const ToolResult r = run_tool({"tesseract", prepared, "stdout", "-l", "eng", "--psm", "7"});
    if (!r.ok())
        return "";
    std::string line;
    std::istringstream in(r.out);
    // Reading word by word leaves single blanks between words and drops the line ends that
    // tesseract adds.
    for (std::string word; in >> word;)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

Tray::Tray() {
    if (!have_tool("trayer")) {
        error_ = "trayer is not installed (scripts/setup.sh installs it)";
        return;
    }
    // Several panels of one display would not be told apart: there is one.
    process_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        "trayer", "--edge",        "top",     "--align",           "left",  "--widthtype",
        "pixel",  "--width",       "64",      "--heighttype",      "pixel", "--height",
        "32",     "--SetDockType", "false",   "--SetPartialStrut", "false", "--transparent",
        "false",  "--tint",        "0x000000"});
    if (!process_->started()) {
        error_ = "trayer could not be started";
        return;
    }
    // The panel's window appears some time after the process starts, and Icons needs its id to
    // look below it.
    window_ = WaitForWindowNamed("^panel$", std::chrono::seconds(10));
    if (window_.empty())
        error_ = "trayer showed no panel";
}

Tray::~Tray() {
    Stop();
}

void Tray::Stop() {
    // May be called more than once, and the destructor calls it again. Once process_ is empty,
    // Icons returns nothing, although window_ keeps the old id.
    if (process_ && process_->running()) {
        process_->kill();
    }
    process_.reset();
}

std::vector<std::string> Tray::Icons() const {
    if (window_.empty() || !process_)
        return {};
    // The panel holds a placeholder of its own (1 by 1); an embedded icon is
    // a viewable window of its size somewhere below the panel.
    ToolResult r = run_tool({"xwininfo", "-id", window_, "-tree"});
    std::vector<std::string> icons;
    for (const std::string& c : ListedIds(r.out)) {
        XGeometry g = WindowGeometry(c);
        if (g.ok && g.width > 1 && g.height > 1 && WindowViewable(c))
            icons.push_back(c);
    }
    return icons;
}

namespace {

// openbox's installed default configuration: the first rc.xml of the XDG
// configuration folders.
std::string DefaultOpenboxConfig() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    // An unset and an empty variable both fall back to /etc/xdg. Folders are tried in the order of
    // the list, which colons separate.
    std::istringstream in(dirs && *dirs ? dirs : "/etc/xdg");
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && std::filesystem::exists(dir + "/openbox/rc.xml"))
            return dir + "/openbox/rc.xml";
    return "";
}

// The text of the first <tag> element in xml, "" when there is none.
std::string ElementText(const std::string& xml, const std::string& tag) {
    // The tag goes into the pattern unescaped, so it has to be a plain name. Blanks around the
    // text are left out: "<size> 10 </size>" gives "10". An element that holds other elements does
    // not match.
    const std::regex element("<" + tag + ">\\s*([^<]*?)\\s*</" + tag + ">");
    std::smatch m;
    return std::regex_search(xml, m, element) ? m[1].str() : "";
}

} // namespace

// Checks what is installed, reads the title font from openbox's configuration, then starts openbox
// and waits until it manages the display. The missing pieces found by the first checks are
// gathered into one error text, so a single run names them all.
WindowManager::WindowManager() {
    for (const char* tool : {"openbox", "xprop"})
        if (!have_tool(tool))
            error_ += std::string(tool) + " is not installed (scripts/setup.sh installs it); ";
    const std::string config = DefaultOpenboxConfig();
    if (config.empty())
        error_ += "openbox's default rc.xml is not installed; ";
    if (!error_.empty())
        return;
    const std::string xml = read_text(config);
    const size_t font = xml.find("<font place=\"ActiveWindow\">");
    // Cut down to the active window's font element; a search of the whole file would return the
    // first name or size of any element.
    const std::string active =
        font == std::string::npos ? "" : xml.substr(font, xml.find("</font>", font) - font);
    title_font_.name = ElementText(active, "name");
    title_font_.bold = ElementText(active, "weight") == "bold";
    try {
        // stod throws on the "" of a missing element, so a configuration without this font, or
        // without a size in it, ends here before any process is started.
        title_font_.points = std::stod(ElementText(active, "size"));
    } catch (const std::exception&) {
        error_ = config + " sets no title font";
        return;
    }
    // The user's own configuration, themes and caches stay out: openbox
    // finds nothing of them under a home of its own.
    const std::string home = home_.path();
    process_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"openbox", "--config-file", config, "--sm-disable"},
        std::vector<std::pair<std::string, std::string>>{{"HOME", home},
                                                         {"XDG_CONFIG_HOME", home + "/config"},
                                                         {"XDG_DATA_HOME", home + "/data"},
                                                         {"XDG_CACHE_HOME", home + "/cache"}},
        home + "/openbox.err");
    if (!process_->started()) {
        error_ = "openbox could not be started";
        return;
    }
    // It manages the display once the root names its check window, which
    // carries its name (the EWMH's _NET_SUPPORTING_WM_CHECK).
    static const std::regex check(R"(window id # (0x[0-9a-fA-F]+))");
    const bool managing = WaitUntil(
        [&] {
            const ToolResult root = run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            std::smatch m;
            if (!root.ok() || !std::regex_search(root.out, m, check))
                return false;
            // The second query asks the named window itself: a property left on the root by a
            // manager that has ended names a window that no longer answers, and the wait goes on.
            return run_tool({"xprop", "-id", m[1].str(), "_NET_WM_NAME"}).out.find("\"Openbox\"") !=
                   std::string::npos;
        },
        std::chrono::seconds(60));
    // The error carries what openbox wrote to its standard error, since its home, where that file
    // lies, belongs to this object.
    if (!managing)
        error_ = "openbox did not take the display: " + read_text(home + "/openbox.err");
}

WindowManager::~WindowManager() {
    process_.reset(); // killed before its home goes
}

} // namespace kv::test
