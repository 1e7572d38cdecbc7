// Keys that reach the program together are handed to its window one at a
// time, each once the idle work that the one before left (a chain of idles
// at G_PRIORITY_DEFAULT_IDLE, each queueing the next, as GTK's focus
// tracker does) has run; none is lost, and their order stays. A wx yield
// (which sets GDK's event handler back to GTK's own) leaves it so.
#include <gtest/gtest.h>

#include <glib.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ui/input_after_idle.h"
#include "tests/support/private_display.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"

// Last: its macros (None, Bool, Status) would reach the headers above.
#include <X11/Xlib.h>

namespace {

// What the window saw, in order: a key's letter, "." for each idle step.
std::string g_seen;

// Three idle steps at the tracker's priority, each queueing the next.
gboolean IdleStep(gpointer data) {
    g_seen += '.';
    const auto left = reinterpret_cast<intptr_t>(data);
    if (left > 1)
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, IdleStep, reinterpret_cast<gpointer>(left - 1),
                        nullptr);
    return G_SOURCE_REMOVE;
}

// The X display the toolkit opened: GTK opens one for the process, the first
// time it starts, and keeps it.
std::string ToolkitDisplay() {
    return DisplayString(static_cast<Display*>(wxGetDisplay()));
}

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(InputAfterIdleGui, QueuedKeysReachTheWindowOneIdlePassApartInTheirOrder) {
    // The keys go to whichever window has the focus, and the gui tests run
    // side by side: on a shared display another test's window may take it
    // between the focus and the keys. A display of the test's own, ended at
    // the process's exit, after the toolkit is done with it. (Where an
    // earlier test of the process started the toolkit, it stays on that
    // display, and so do the keys.)
    static kv::test::PrivateDisplay own;
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
    ASSERT_TRUE(kv::test::have_tool("xdotool")) << "scripts/setup.sh installs xdotool";
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "input_after_idle_gui";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    EXPECT_TRUE(kv::ui::InstallInputAfterIdle());
    EXPECT_TRUE(kv::ui::InstallInputAfterIdle()) << "a second call keeps the first";
    {
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "input after idle", wxPoint(0, 0), wxSize(200, 100));
        auto* panel = new wxPanel(frame);
        panel->Bind(wxEVT_CHAR, [](wxKeyEvent& e) {
            g_seen += char(e.GetUnicodeKey());
            g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, IdleStep, reinterpret_cast<gpointer>(3),
                            nullptr);
        });
        frame->Show();
        Pump(500);
        kv::test::ToolOptions on_the_window;
        on_the_window.env = {{"DISPLAY", ToolkitDisplay()}};
        const kv::test::ToolResult focus =
            kv::test::run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^input after idle$", "windowfocus", "--sync"},
                               on_the_window);
        ASSERT_TRUE(focus.ok()) << focus.err;
        panel->SetFocus();
        Pump(300);
        // wx's yield sets GDK's event handler back to GTK's own.
        wxTheApp->Yield();
        g_seen.clear();
        // All five keys are at the display before the loop runs again.
        const kv::test::ToolResult keys = kv::test::run_tool(
            {"xdotool", "key", "--delay", "0", "a", "b", "c", "d", "e"}, on_the_window);
        ASSERT_TRUE(keys.ok()) << keys.err;
        for (int i = 0; i < 200 && g_seen.size() < 20; ++i)
            Pump(20);
        EXPECT_EQ(g_seen, "a...b...c...d...e...");
        frame->Destroy();
        Pump(100);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
}

} // namespace
