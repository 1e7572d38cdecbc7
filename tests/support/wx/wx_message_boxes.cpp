/*
 * Records the message dialogs that the toolkit's modal hook reports and ends the open one through
 * GTK's response call. Enter notes the dialog and Exit forgets it; Open and Answer use it in
 * between, so an answer has to come from code that runs while the box's own loop does, such as a
 * timer's step.
 */
#include "tests/support/wx/wx_message_boxes.h"

#include <dlfcn.h>

#include <wx/button.h>
#include <wx/msgdlg.h>

namespace kv::test {

namespace {

// GTK's own calls, looked up in the toolkit wx has loaded.
using MappedFn = int (*)(void*);
using ResponseFn = void (*)(void*, int);

int GtkResponseOf(int answer) {
    switch (answer) {
    case wxID_OK:
        return -5;
    case wxID_CANCEL:
        return -6;
    case wxID_YES:
        return -8;
    case wxID_NO:
        return -9;
    default:
        return -4; // closed by the window manager
    }
}

} // namespace

WatchMessageBoxes::WatchMessageBoxes() {
    Register();
}

WatchMessageBoxes::~WatchMessageBoxes() {
    Unregister();
}

int WatchMessageBoxes::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        shown_.push_back(box->GetMessage().utf8_string());
        open_ = dialog;
    }
    return wxID_NONE; // show it
}

void WatchMessageBoxes::Exit(wxDialog* dialog) {
    // Another dialog that closes while the box is open leaves the box known.
    if (dialog == open_)
        open_ = nullptr;
}

bool WatchMessageBoxes::Open() const {
    auto mapped = reinterpret_cast<MappedFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    void* widget = open_ ? static_cast<void*>(open_->GetHandle()) : nullptr;
    // Enter comes before the dialog is on the display, so a known box still counts as not open
    // until GTK has mapped it.
    return widget && mapped && mapped(widget) != 0;
}

bool WatchMessageBoxes::Answer(int answer) {
    auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    if (!Open() || !respond)
        return false;
    respond(open_->GetHandle(), GtkResponseOf(answer));
    return true;
}

bool ClickLater(wxWindow* parent, int id) {
    auto* button = dynamic_cast<wxButton*>(parent ? parent->FindWindow(id) : nullptr);
    if (button == nullptr || !button->IsEnabled())
        return false;
    auto* click = new wxCommandEvent(wxEVT_BUTTON, id);
    click->SetEventObject(button);
    // The queue takes ownership of the event, hence new without a delete. The handler runs after
    // this function has returned.
    button->GetEventHandler()->QueueEvent(click);
    return true;
}

} // namespace kv::test
