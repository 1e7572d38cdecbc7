/*
 * Starts the toolkit once per process, finds and presses its windows, copies their pixels and runs
 * scripted steps from a timer. StartWx has to succeed first, since pumping events needs the
 * application object it makes. The finders walk the toolkit's list of top-level windows and leave
 * out hidden branches. A script's timer goes on ticking inside a modal loop that the test has
 * opened, which is how a step reaches a dialog while the test's own code is blocked in it.
 */
#include "tests/support/wx/wx_host.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/private_display.h"

namespace kv::test {

bool StartWx(const std::function<void()>& on_display) {
    // -1 is not tried yet, 0 failed, 1 started. A failure is remembered as well, so later calls
    // return it at once and on_display does not run again.
    static int started = -1;
    if (started >= 0)
        return started == 1;
    // A display of the process's own: the simulated pointer and keys of one
    // test never reach another's windows, so gui tests run side by side.
    // Made before wx's clean-up is registered, it ends after it. Without
    // Xvfb, the display the test was given.
    static PrivateDisplay own;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        started = 0;
        return false;
    }
    if (on_display)
        on_display();
    wxApp::SetInstance(new wxApp);
    // Static, as argv and name are, so that the argument vector outlives this call: the
    // application object can refer to it later.
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit() ? 1 : 0;
    if (started) {
        wxInitAllImageHandlers();
        // wx frees its handler registries and modules only in its own clean-up;
        // without it they outlive their static lists and read as leaks at exit.
        std::atexit([] {
            wxTheApp->OnExit();
            wxEntryCleanup();
        });
    }
    return started == 1;
}

void PumpWx(int ms) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (wxGetLocalTimeMillis() < end) {
        // True makes a yield inside another yield return quietly instead of raising an assertion,
        // so a handler may pump events itself.
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

namespace {

wxWindow* FindIn(wxWindow* w, const wxString& name) {
    // Tested before the name: a hidden window is no match, and nothing below it is searched.
    if (!w->IsShown())
        return nullptr;
    if (w->GetName() == name)
        return w;
    for (wxWindow* c : w->GetChildren())
        if (wxWindow* f = FindIn(c, name))
            return f;
    return nullptr;
}

} // namespace

wxWindow* FindShown(const wxString& name) {
    for (wxWindow* top : wxTopLevelWindows)
        if (wxWindow* f = FindIn(top, name))
            return f;
    return nullptr;
}

wxWizard* ShownWizard() {
    for (wxWindow* top : wxTopLevelWindows) {
        if (auto* w = dynamic_cast<wxWizard*>(top); w && w->IsShown()) {
            return w;
        }
    }
    return nullptr;
}

bool OnWizardPage(const wxString& page) {
    wxWizard* w = ShownWizard();
    return w && w->GetCurrentPage() && w->GetCurrentPage()->GetName() == page;
}

wxImage CaptureWindow(wxWindow* window) {
    if (window == nullptr)
        return wxImage();
    // Repaints what is still marked as outdated, so that the copy below does not take old pixels.
    window->Update();
    const wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return wxImage();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxClientDC screen(window);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    // Takes the bitmap out of the memory context before it is read; a bitmap should not be
    // converted while a context still draws on it.
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

bool SaveScreenshot(wxWindow* window, const std::string& path) {
    const wxImage image = CaptureWindow(window);
    if (!image.IsOk())
        return false;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

bool Click(wxWindow* parent, int id) {
    wxWindow* w = parent ? parent->FindWindow(id) : nullptr;
    auto* button = dynamic_cast<wxButton*>(w);
    if (button == nullptr || !button->IsEnabled())
        return false;
    // Handlers run inside ProcessEvent, before this returns. True says that the click was
    // delivered to an enabled button, not that a handler took it.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

bool ClickNamed(const wxString& name) {
    auto* button = dynamic_cast<wxButton*>(FindShown(name));
    if (button == nullptr || !button->IsEnabled())
        return false;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

struct WxScript::Impl : public wxEvtHandler {
    struct Entry {
        std::string what;
        Step step;
    };
    std::vector<Entry> steps;
    size_t next = 0;
    int tries_left = 0;
    int tries = 0;
    int period = 0;
    bool running = false;
    std::string failure;
    wxTimer timer{this};

    Impl() {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    }
    void Tick() {
        if (running)
            return; // a step that runs a modal loop gets no second call inside it
        if (next >= steps.size()) {
            timer.Stop();
            return;
        }
        running = true;
        const bool ok = steps[next].step();
        running = false;
        if (ok) {
            ++next;
            // Each step starts with the full number of tries, whatever the one before it used up.
            tries_left = tries;
            return;
        }
        // With 250 tries and a period of 40 ms, a step is given up at its 250th false, after about
        // ten seconds.
        if (--tries_left > 0)
            return;
        failure = "step '" + steps[next].what + "' did not happen";
        // Puts next past the end, so done() is true after a failure too; only failure() tells the
        // two endings apart.
        next = steps.size();
        timer.Stop();
        // Close whatever is modal so that the test can report.
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(top); d && d->IsModal())
                d->EndModal(wxID_CANCEL);
    }
};

WxScript::WxScript(int period_ms, int tries) : impl_(std::make_unique<Impl>()) {
    impl_->period = period_ms;
    impl_->tries = tries;
}

WxScript::~WxScript() {
    impl_->timer.Stop();
}

// Steps are to be added from outside a running step: growing the vector may move the function that
// is being called.
WxScript& WxScript::Then(std::string what, Step step) {
    impl_->steps.push_back({std::move(what), std::move(step)});
    return *this;
}

WxScript& WxScript::Do(std::string what, std::function<void()> action) {
    return Then(std::move(what), [action = std::move(action)] {
        action();
        return true;
    });
}

void WxScript::Start() {
    impl_->tries_left = impl_->tries;
    impl_->timer.Start(impl_->period);
}

bool WxScript::done() const {
    return impl_->next >= impl_->steps.size();
}

const std::string& WxScript::failure() const {
    return impl_->failure;
}

} // namespace kv::test
