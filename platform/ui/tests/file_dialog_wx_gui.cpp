// The wxWidgets back end of the file dialogs: a real GTK file chooser shown
// for a save and an open request, each ended by the toolkit's Cancel; and
// the framework's filters as wx's wildcards.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <set>

#include "platform/ui/file_dialog.h"
#include "platform/ui/file_dialog_wx.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace kv::ui;

using ResponseFn = void (*)(void*, int);
using MappedFn = int (*)(void*);
// The value of GTK_RESPONSE_CANCEL, written out because no GTK header is included here.
constexpr int kGtkResponseCancel = -6;

// Cancels the chooser once it is on the display.
class Canceller : public wxTimer {
public:
    // Set by Hook::Enter when a dialog is about to be shown; while it is null, Notify does
    // nothing.
    wxDialog* dialog = nullptr;
    bool was_mapped = false;
    int ticks = 0;
    void Notify() override {
        // The GTK functions are looked up among the libraries already loaded, so the test names no
        // GTK symbol at link time. A lookup that fails gives null and the tick is skipped.
        auto mapped = reinterpret_cast<MappedFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        void* widget = dialog ? static_cast<void*>(dialog->GetHandle()) : nullptr;
        if (!widget || !mapped || !respond)
            return;
        was_mapped = mapped(widget) != 0;
        // At 100 ms a tick, a chooser that never appears is cancelled on the 51st unmapped tick,
        // after about five seconds. The modal loop then ends and the test fails on was_mapped
        // instead of hanging.
        if (was_mapped || ++ticks > 50) {
            Stop();
            respond(widget, kGtkResponseCancel);
        }
    }
};

// Connects the modal dialog that ChooseFile opens with the timer that ends it: ShowModal blocks
// the test, so the cancelling has to come from an event inside the modal loop.
class Hook : public wxModalDialogHook {
public:
    explicit Hook(Canceller& c) : canceller_(c) {}
    wxString wildcard;
    long style = 0;
    // wxGTK's file dialog passes the hook twice: the dialogs, not the calls.
    std::set<wxDialog*> shown;

protected:
    int Enter(wxDialog* dialog) override {
        // The settings are copied now, because the dialog belongs to the back end and may be gone
        // when the test checks them.
        if (auto* fd = dynamic_cast<wxFileDialog*>(dialog)) {
            wildcard = fd->GetWildcard();
            style = fd->GetWindowStyle();
        }
        shown.insert(dialog);
        canceller_.dialog = dialog;
        canceller_.Start(100);
        // wxID_NONE lets the dialog be shown as usual; another value would become the result of
        // ShowModal with nothing on the display.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    Canceller& canceller_;
};

TEST(WxFileDialog, ShowsTheToolkitsChooserForSaveAndOpen) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
    kv::test::ScopedEnv env;
    env.unset("KV_PROMPT_SCRIPT");
    // The application object is set before wxEntryStart, which then uses it; wxEntryCleanup
    // deletes it at the end.
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "file_dialog_wx_gui";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    InstallWxFileBackend();
    // Pairs the request's flags with the wx style bits they must turn into.
    const struct {
        bool save;
        uint32_t flags;
        long style;
    } cases[] = {{true, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
                 {false, OFN_FILEMUSTEXIST, wxFD_OPEN | wxFD_FILE_MUST_EXIST}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save ? "save" : "open");
        // Made afresh for both cases so that ticks and was_mapped start over, and declared before
        // the hook, which keeps a reference to it.
        Canceller canceller;
        Hook hook(canceller);
        hook.Register();
        FileRequest r;
        r.save = c.save;
        r.default_extension = "kvb";
        r.filter = "Backup File for ZT MF(*.kvb)|*.kvb|All Files (*.*)|*.*||";
        r.flags = c.flags;
        std::string chosen = "unchanged";
        EXPECT_FALSE(ChooseFile(r, chosen));
        hook.Unregister();
        // The set counts a dialog once even if Enter ran twice for it.
        EXPECT_EQ(hook.shown.size(), 1u);
        EXPECT_TRUE(canceller.was_mapped) << "the chooser never appeared on the display";
        EXPECT_EQ(hook.wildcard, "Backup File for ZT MF(*.kvb)|*.kvb|All Files (*.*)|*.*");
        // Only the expected bits are compared, since the dialog's style may hold others too.
        EXPECT_EQ(hook.style & c.style, c.style);
        EXPECT_EQ(chosen, "unchanged");
    }
    // The back end is dropped while wx is still running, before the toolkit is shut down.
    SetGuiFileBackend(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
}

TEST(WxFileDialog, FiltersLoseTheirClosingPairs) {
    // A filter without the closing "||" passes through unchanged, and one that is nothing but the
    // closing pair becomes empty.
    const struct {
        const char* filter;
        const char* wildcard;
    } cases[] = {{"CSV File (*.csv)|*.csv|All Files (*.*)|*.*||",
                  "CSV File (*.csv)|*.csv|All Files (*.*)|*.*"},
                 {"A|*.a", "A|*.a"},
                 {"||", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(WxWildcardOfFilter(c.filter), c.wildcard) << c.filter;
}

} // namespace
