#include "platform/ui/prompt_wx.h"

#include <glib-object.h>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <cstdlib>
#include <future>

#include "platform/ui/prompt_console.h"
#include "platform/ui/title_bar_width.h"

namespace kv::ui {

namespace {

bool DisplayAvailable() {
    const char* x = getenv("DISPLAY");
    const char* w = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// GTK makes its message box as wide as its text, and a short text then
// leaves the title bar too narrow for the caption ("Pelvorant M5... QD
// Vantorel"). While a box is shown, a message box of the toolkit's is made
// at least as wide as its title needs as it is realized: after it has its
// title, before GTK first sizes it and the window manager places it.
class WholeTitles {
public:
    WholeTitles() {
        const GType widget = g_type_from_name("GtkWidget");
        signal_ = widget == 0 ? 0 : g_signal_lookup("realize", widget);
        if (signal_ != 0)
            hook_ = g_signal_add_emission_hook(signal_, 0, &Realized, nullptr, nullptr);
    }
    ~WholeTitles() {
        if (hook_ != 0)
            g_signal_remove_emission_hook(signal_, hook_);
    }
    WholeTitles(const WholeTitles&) = delete;
    WholeTitles& operator=(const WholeTitles&) = delete;

private:
    static gboolean Realized(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
        GObject* box = count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])
                           ? static_cast<GObject*>(g_value_get_object(&values[0]))
                           : nullptr;
        const GType message_box = g_type_from_name("GtkMessageDialog");
        if (box == nullptr || message_box == 0 ||
            !g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(box), message_box))
            return TRUE;
        gchar* title = nullptr;
        gint width = -1;
        g_object_get(box, "title", &title, "width-request", &width, nullptr);
        const int needed = title == nullptr ? 0 : TitleBarWidth(wxString::FromUTF8(title));
        g_free(title);
        if (needed > width)
            g_object_set(box, "width-request", needed, nullptr);
        return TRUE;
    }

    guint signal_ = 0;
    gulong hook_ = 0;
};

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
    const WholeTitles whole_titles;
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
