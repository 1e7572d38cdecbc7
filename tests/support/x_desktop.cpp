#include "tests/support/x_desktop.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/run_tool.h"

namespace kv::test {

namespace {

std::string Decimal(const std::string& hex) {
    return std::to_string(std::stoul(hex, nullptr, 16));
}

// "0x..." ids of the windows xwininfo lists one per line after a header.
std::vector<std::string> ListedIds(const std::string& text) {
    std::vector<std::string> ids;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("0x");
        if (at == std::string::npos || line.find("children") != std::string::npos ||
            line.find("Root window") != std::string::npos ||
            line.find("Parent window") != std::string::npos ||
            line.find("Window id") != std::string::npos)
            continue;
        ids.push_back(Decimal(line.substr(at)));
    }
    return ids;
}

std::string Field(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return "";
    const size_t from = at + label.size();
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

void MovePointer(int x, int y) {
    const std::string at = "X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n";
    Xdo({"mousemove", std::to_string(x), std::to_string(y)});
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
        Xdo({"mousemove", "--window", window, std::to_string(x - step), std::to_string(y)});
        SleepMs(200);
    }
    Xdo({"click", "1"});
    SleepMs(700);
}

void ClickFromBottomRight(const std::string& window, int dx, int dy) {
    const XGeometry g = WindowGeometry(window);
    ClickInWindow(window, g.width - dx, g.height - dy);
}

std::string WaitForWindowNamed(const std::string& name, std::chrono::milliseconds timeout,
                               bool visible_only) {
    std::string id;
    WaitUntil(
        [&] {
            bool ok = false;
            std::vector<std::string> args = {"search", "--name", name};
            if (visible_only)
                args.insert(args.begin() + 1, "--onlyvisible");
            std::string out = Xdo(args, &ok);
            if (ok && !out.empty())
                id = out.substr(0, out.find('\n'));
            return !id.empty();
        },
        timeout);
    return id;
}

bool WaitForStillWindow(const std::string& id, std::chrono::milliseconds still,
                        std::chrono::milliseconds timeout) {
    auto pixels = [&] {
        const XGeometry g = WindowGeometry(id);
        if (!g.ok)
            return std::string();
        return run_tool({"import", "-window", "root", "-crop",
                         std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                             std::to_string(g.x) + "+" + std::to_string(g.y),
                         "-depth", "8", "rgb:-"})
            .out;
    };
    std::string last = pixels();
    auto since = std::chrono::steady_clock::now();
    return WaitUntil(
        [&] {
            SleepMs(150);
            std::string now = pixels();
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
    return run_tool({std::string(KV_SUPPORT_BINARY_DIR) + "/kv_test_wm_close", id}).ok();
}

XGeometry WindowGeometry(const std::string& id) {
    XGeometry g;
    ToolResult r = run_tool({"xwininfo", "-id", id});
    if (!r.ok())
        return g;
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
    return r.ok() && Field(r.out, "Map State:").find("IsViewable") != std::string::npos;
}

std::string TopLevelOf(const std::string& id) {
    std::string current = id;
    for (int depth = 0; depth < 16; ++depth) {
        ToolResult r = run_tool({"xwininfo", "-id", current, "-tree"});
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
    std::reverse(ids.begin(), ids.end()); // xwininfo lists the top first
    return ids;
}

std::vector<std::string> ViewableTopLevels() {
    std::vector<std::string> out;
    for (const std::string& id : StackingOrder())
        if (WindowViewable(id))
            out.push_back(id);
    return out;
}

std::vector<std::string> ChildWindows(const std::string& id) {
    ToolResult r = run_tool({"xwininfo", "-id", id, "-children"});
    return ListedIds(r.out);
}

Rgb ScreenPixel(int x, int y) {
    Rgb c;
    ToolResult r =
        run_tool({"import", "-window", "root", "-crop",
                  "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"});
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
                             std::to_string(width) + "x" + std::to_string(height) + "+" +
                                 std::to_string(x) + "+" + std::to_string(y),
                             "-depth", "8", "txt:-"});
    return r.ok() ? r.out : "";
}

ScreenImage GrabScreen(int x, int y, int width, int height) {
    ScreenImage image;
    if (width <= 0 || height <= 0)
        return image;
    const ToolResult r = run_tool({"import", "-window", "root", "-crop",
                                   std::to_string(width) + "x" + std::to_string(height) + "+" +
                                       std::to_string(x) + "+" + std::to_string(y),
                                   "+repage", "-depth", "8", "rgb:-"});
    const size_t count = size_t(width) * size_t(height);
    if (!r.ok() || r.out.size() != 3 * count)
        return image;
    image.x = x;
    image.y = y;
    image.width = width;
    image.height = height;
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
        image.pixels[i] = {uint8_t(r.out[3 * i]), uint8_t(r.out[3 * i + 1]),
                           uint8_t(r.out[3 * i + 2])};
    return image;
}

bool SaveScreen(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return run_tool({"import", "-window", "root", path}).ok();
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
    window_ = WaitForWindowNamed("^panel$", std::chrono::seconds(10));
    if (window_.empty())
        error_ = "trayer showed no panel";
}

Tray::~Tray() {
    Stop();
}

void Tray::Stop() {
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

} // namespace kv::test
