// Driving and watching windows on an X display the way a user's desktop
// does, through the outside tools xdotool and xwininfo: for tests that run
// whole programs on a PrivateDisplay.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kv::test {

// xdotool with args; its output without the final line break. ok (when
// given) tells whether it exited 0.
std::string Xdo(const std::vector<std::string>& args, bool* ok = nullptr);

// The first visible window whose name matches the regular expression name,
// waiting up to timeout; "" when none shows. only_visible false: any such
// window, mapped or not yet (the earliest moment a program's window exists).
std::string WaitForWindowNamed(const std::string& name,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20),
                               bool only_visible = true);

// The window's ancestor that is a child of the root (the window itself when
// it is one).
std::string TopLevelOf(const std::string& id);
// The children of the root, from the bottom of the stack to its top.
std::vector<std::string> StackingOrder();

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

} // namespace kv::test
