#include "platform/ui/modal_dialog_end.h"

#include <glib-object.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <utility>
#include <vector>

namespace kv::ui {

namespace {

// GTK's answers of a dialog's "response" signal (GtkResponseType), which
// wxWidgets turns back into its own.
constexpr int kGtkResponseOk = -5;
constexpr int kGtkResponseCancel = -6;
constexpr int kGtkResponseNo = -9;

// What a dialog gives when it ends as closed without a button.
int ClosedAnswer(wxDialog* dialog) {
    if (const auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        const long style = box->GetMessageDialogStyle();
        if (style & wxCANCEL)
            return wxID_CANCEL;
        if (style & wxNO)
            return wxID_NO;
        return wxID_OK;
    }
    const int escape = dialog->GetEscapeId();
    return escape == wxID_ANY || escape == wxID_NONE ? wxID_CANCEL : escape;
}

// A message box of the toolkit's own runs GTK's loop for a GtkDialog rather
// than wxWidgets' modal loop: it ends on a "response" of that dialog.
bool AnswerNativeDialog(wxDialog* dialog) {
    auto* widget = static_cast<GTypeInstance*>(static_cast<void*>(dialog->GetHandle()));
    const GType type = g_type_from_name("GtkDialog");
    if (widget == nullptr || type == 0 || !g_type_check_instance_is_a(widget, type))
        return false;
    const int answer = ClosedAnswer(dialog);
    const int response = answer == wxID_OK   ? kGtkResponseOk
                         : answer == wxID_NO ? kGtkResponseNo
                                             : kGtkResponseCancel;
    g_signal_emit_by_name(widget, "response", response);
    return true;
}

class ModalDialogs final : public wxModalDialogHook {
public:
    static ModalDialogs& Get() {
        // Never deleted: the toolkit's list of hooks may be gone before
        // this would be at the process's end.
        static ModalDialogs* dialogs = new ModalDialogs;
        return *dialogs;
    }

    void Install() {
        if (installed_)
            return;
        installed_ = true;
        Register();
    }

    int Open() const { return int(open_.size()); }

    void End(std::function<void()> then, bool for_good) {
        for_good_ = for_good_ || for_good;
        if (ending_)
            return;
        // Called first from now on: a dialog skipped here is never seen by
        // the hooks after it, whose counts then stay whole.
        if (installed_)
            Unregister();
        Register();
        installed_ = true;
        if (open_.empty()) {
            if (then)
                then();
            return;
        }
        ending_ = true;
        then_ = std::move(then);
        Step();
    }

protected:
    int Enter(wxDialog* dialog) override {
        if (ending_ || for_good_)
            return ClosedAnswer(dialog);
        open_.push_back({dialog, false});
        return wxID_NONE;
    }

    void Exit(wxDialog* dialog) override {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->dialog == dialog) {
                open_.erase(std::next(it).base());
                break;
            }
        }
        if (!ending_ || stepping_ || !wxTheApp)
            return;
        // The next one, or `then`, from the loop that runs now, once the
        // dialog that ended has unwound.
        stepping_ = true;
        wxTheApp->CallAfter([this] {
            stepping_ = false;
            Step();
        });
    }

private:
    struct OpenDialog {
        wxDialog* dialog;
        bool asked; // its close was asked for; it ends in its own time
    };

    void Step() {
        if (!ending_)
            return;
        if (open_.empty()) {
            ending_ = false;
            std::function<void()> then = std::move(then_);
            then_ = nullptr;
            if (then)
                then();
            return;
        }
        wxDialog* top = open_.back().dialog;
        if (open_.back().asked)
            return;
        // A dialog whose ShowModal runs its base class's ShowModal is open
        // twice: one close ends both.
        for (OpenDialog& d : open_)
            if (d.dialog == top)
                d.asked = true;
        if (top->IsModal() || !AnswerNativeDialog(top))
            top->Close();
    }

    std::vector<OpenDialog> open_;
    std::function<void()> then_;
    bool installed_ = false;
    bool ending_ = false;
    bool for_good_ = false;
    bool stepping_ = false;
};

} // namespace

void InstallModalDialogEnding() {
    ModalDialogs::Get().Install();
}

int OpenModalDialogs() {
    return ModalDialogs::Get().Open();
}

void EndModalDialogs(std::function<void()> then) {
    ModalDialogs::Get().End(std::move(then), false);
}

void EndModalDialogsForGood() {
    ModalDialogs::Get().End(nullptr, true);
}

} // namespace kv::ui
