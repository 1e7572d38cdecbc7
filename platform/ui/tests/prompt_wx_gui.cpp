// The wxWidgets back end shows a real message dialog; a timer answers it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "platform/ui/prompt.h"
#include "platform/ui/prompt_wx.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace kv::ui;

// GTK's own calls, looked up in the already loaded toolkit: the native
// dialog runs its own loop, which only a GTK response ends.
using ResponseFn = void (*)(void*, int);
using MappedFn = int (*)(void*);
constexpr int kGtkResponseNo = -9;

// Ticks until the dialog is on the display, then answers No. If it never gets mapped, the 51st
// such tick, after about five seconds at 100 ms each, answers anyway, so that the test fails on
// was_mapped instead of hanging in the dialog's loop.
class Answerer : public wxTimer {
public:
    wxDialog* dialog = nullptr; // its GTK widget is made after the hook runs
    bool was_mapped = false;
    int ticks = 0;
    void Notify() override {
        auto mapped = reinterpret_cast<MappedFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        void* widget = dialog ? static_cast<void*>(dialog->GetHandle()) : nullptr;
        // Ticks that come before the widget exists are not counted; the timer keeps running and
        // tries again.
        if (!widget || !mapped || !respond)
            return;
        was_mapped = mapped(widget) != 0;
        if (was_mapped || ++ticks > 50) {
            // Stopped first, so that no further tick answers a dialog that is already ending.
            Stop();
            respond(widget, kGtkResponseNo);
        }
    }
};

// wxWidgets calls Enter from ShowModal before the dialog appears. The timer started there fires
// inside the dialog's own loop, the only place from which the blocked call can be answered.
class Hook : public wxModalDialogHook {
public:
    explicit Hook(Answerer& a) : answerer_(a) {}
    wxString message, caption;
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* md = dynamic_cast<wxMessageDialog*>(dialog)) {
            message = md->GetMessage();
            caption = md->GetTitle();
        }
        ++shown;
        answerer_.dialog = dialog;
        answerer_.Start(100);
        // Any other value would become the dialog's result without it being shown.
        return wxID_NONE; // show it
    }
    void Exit(wxDialog*) override {}

private:
    Answerer& answerer_;
};

TEST(WxPrompt, ShowsARealDialogUnderX) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
    kv::test::ScopedEnv env;
    env.unset("KV_PROMPT_SCRIPT");
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "prompt_wx_gui";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    InstallWxPromptBackend();
    {
        // Declared before the hook, which keeps a reference to it, and so destroyed after it.
        Answerer answerer;
        Hook hook(answerer);
        hook.Register();
        int answer = MessageBoxById(nullptr, 4, "The device will be overwritten.\r\nAre you sure?",
                                    "Warning", MB_YESNO | MB_ICONQUESTION);
        hook.Unregister();
        EXPECT_EQ(hook.shown, 1);
        EXPECT_TRUE(answerer.was_mapped) << "the dialog never appeared on the display";
        // The CR LF of the caller's text reaches the dialog as a single LF.
        EXPECT_EQ(hook.message, "The device will be overwritten.\nAre you sure?");
        EXPECT_EQ(hook.caption, "Warning");
        EXPECT_EQ(answer, IDNO);
    }
    // The back end is taken out while the toolkit still runs, so no later prompt is sent to
    // wxWidgets after its cleanup.
    SetGuiPromptBackend(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
}

} // namespace
