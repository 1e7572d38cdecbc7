#include "platform/ui/prompt_wx.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <cstdlib>
#include <future>

#include "platform/ui/prompt_console.h"

namespace kv::ui {

namespace {

bool DisplayAvailable() {
    const char* x = getenv("DISPLAY");
    const char* w = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int ShowOnUiThread(const Prompt& p) {
    long style = 0;
    switch (p.buttons) {
    case Buttons::ok:
        style = wxOK;
        break;
    case Buttons::ok_cancel:
        style = wxOK | wxCANCEL;
        if (p.default_button == 1)
            style |= wxCANCEL_DEFAULT;
        break;
    case Buttons::yes_no:
        style = wxYES_NO;
        if (p.default_button == 1)
            style |= wxNO_DEFAULT;
        break;
    case Buttons::yes_no_cancel:
        style = wxYES_NO | wxCANCEL;
        if (p.default_button == 1)
            style |= wxNO_DEFAULT;
        else if (p.default_button == 2)
            style |= wxCANCEL_DEFAULT;
        break;
    }
    switch (p.icon) {
    case Icon::error:
        style |= wxICON_ERROR;
        break;
    case Icon::warning:
        style |= wxICON_WARNING;
        break;
    case Icon::information:
        style |= wxICON_INFORMATION;
        break;
    case Icon::question:
        style |= wxICON_QUESTION;
        break;
    case Icon::none:
        break;
    }
    wxString text = wxString::FromUTF8(p.text);
    text.Replace("\r\n", "\n");
    wxMessageDialog dialog(static_cast<wxWindow*>(p.owner), text, wxString::FromUTF8(p.caption),
                           style);
    switch (dialog.ShowModal()) {
    case wxID_OK:
        return IDOK;
    case wxID_YES:
        return IDYES;
    case wxID_NO:
        return IDNO;
    case wxID_CANCEL:
        return IDCANCEL;
    default:
        // Closed without a button: what Escape means for these button sets.
        return p.buttons == Buttons::ok ? IDOK : p.buttons == Buttons::yes_no ? IDNO : IDCANCEL;
    }
}

} // namespace

int WxPromptBackend::Show(const Prompt& p) {
    if (!wxTheApp || !wxTheApp->IsGUI() || !DisplayAvailable()) {
        ConsolePromptBackend console;
        return console.Show(p);
    }
    if (wxIsMainThread())
        return ShowOnUiThread(p);
    std::promise<int> answer;
    std::future<int> result = answer.get_future();
    wxTheApp->CallAfter([&p, &answer] { answer.set_value(ShowOnUiThread(p)); });
    return result.get();
}

void InstallWxPromptBackend() {
    SetGuiPromptBackend(std::make_unique<WxPromptBackend>());
}

void InstallWxPromptBackendIfNone() {
    SetGuiPromptBackendIfNone(std::make_unique<WxPromptBackend>());
}

} // namespace kv::ui
