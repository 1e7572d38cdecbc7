// Helpers for tests that drive wxWidgets windows (label gui, under Xvfb):
// a wx application started once per process, scripted steps that run from
// a timer while the code under test sits in a modal loop, and screenshots.
#pragma once

#include <wx/image.h>
#include <wx/window.h>
#include <wx/wizard.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {

// Starts wxWidgets with a plain wxApp once, on an Xvfb display of the
// process's own (or, without Xvfb, on DISPLAY); false without a display.
// on_display runs once the display is there and before the toolkit meets
// it, on the first call only: what a desktop has running before a program
// starts (a window manager).
bool StartWx(const std::function<void()>& on_display = {});
// Processes events for about ms milliseconds.
void PumpWx(int ms);
// The shown top-level window (or a shown child of one) named name.
wxWindow* FindShown(const wxString& name);
// FindShown, as the class asked for (nullptr when the window is another).
template <class T> T* FindShownAs(const wxString& name) {
    return dynamic_cast<T*>(FindShown(name));
}
// The shown wizard, if one is.
wxWizard* ShownWizard();
// Whether the shown wizard is at the page named page.
bool OnWizardPage(const wxString& page);
// What window shows, as the display holds it; an invalid image on failure.
wxImage CaptureWindow(wxWindow* window);
// Saves what window shows as a PNG file (folders created); false on failure.
bool SaveScreenshot(wxWindow* window, const std::string& path);

// Steps run in order from a timer: each is called every period until it
// returns true. A step that never does within its tries fails the script,
// which then closes every modal dialog so that the test does not hang.
class WxScript {
public:
    using Step = std::function<bool()>;
    explicit WxScript(int period_ms = 40, int tries = 250);
    ~WxScript();
    WxScript(const WxScript&) = delete;
    WxScript& operator=(const WxScript&) = delete;

    WxScript& Then(std::string what, Step step);
    // A step that runs once.
    WxScript& Do(std::string what, std::function<void()> action);
    void Start();
    bool done() const;
    // "" when every step ran; else the step that failed.
    const std::string& failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The button of id (or named name) pressed as a click does, at once: a
// handler that opens a modal loop (a message box) runs it inside the
// script's step, which then never returns; use ClickLater
// (wx_message_boxes.h) for those.
bool Click(wxWindow* parent, int id);
bool ClickNamed(const wxString& name);

} // namespace kv::test
