#include "tests/support/x_desktop.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "tests/support/run_tool.h"

namespace kv::test {

namespace {

// The window ids (decimal) of xwininfo's lines "0x... ..." below a header.
std::vector<std::string> WindowIds(const std::string& out, const char* header) {
    std::vector<std::string> ids;
    std::istringstream in(out);
    bool listing = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find(header) != std::string::npos) {
            listing = true;
            continue;
        }
        const size_t at = line.find("0x");
        if (listing && at != std::string::npos && line.find_first_not_of(' ') == at)
            ids.push_back(std::to_string(std::stoul(line.substr(at), nullptr, 16)));
    }
    return ids;
}

} // namespace

std::string Xdo(const std::vector<std::string>& args, bool* ok) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolOptions o;
    o.timeout = std::chrono::seconds(30);
    const ToolResult r = run_tool(argv, o);
    if (ok)
        *ok = r.ok();
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string WaitForWindowNamed(const std::string& name, std::chrono::milliseconds timeout,
                               bool only_visible) {
    std::vector<std::string> args = {"search", "--name", name};
    if (only_visible)
        args.insert(args.begin() + 1, "--onlyvisible");
    std::string id;
    WaitUntil(
        [&] {
            bool ok = false;
            const std::string found = Xdo(args, &ok);
            id = ok ? found.substr(0, found.find('\n')) : "";
            return !id.empty();
        },
        timeout);
    return id;
}

std::string TopLevelOf(const std::string& id) {
    std::string current = id;
    for (int depth = 0; depth < 32; ++depth) {
        const ToolResult r = run_tool({"xwininfo", "-id", current, "-tree"});
        if (!r.ok())
            return "";
        std::string root, parent;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            auto id_after = [&](const char* label) {
                const size_t at = line.find(label);
                if (at == std::string::npos)
                    return std::string();
                const size_t hex = line.find("0x", at);
                return hex == std::string::npos
                           ? std::string()
                           : std::to_string(std::stoul(line.substr(hex), nullptr, 16));
            };
            if (root.empty())
                root = id_after("Root window id:");
            if (parent.empty())
                parent = id_after("Parent window id:");
        }
        if (parent.empty() || parent == root)
            return current;
        current = parent;
    }
    return "";
}

std::vector<std::string> StackingOrder() {
    const ToolResult r = run_tool({"xwininfo", "-root", "-children"});
    std::vector<std::string> ids = WindowIds(r.out, "child");
    // xwininfo lists the top of the stack first.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace kv::test
