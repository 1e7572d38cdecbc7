/*
 * Shows and checks a passcode prompt whose public passcode field carries the text both ways:
 * OnInitDialog shows what the caller put there, and OnOK writes back only text that passes the
 * check. The controls are looked up by number, and a missing one makes OnInitDialog return false,
 * so DoModal gives -1.
 */
#include "IFDLL/ui/passcode_dlg.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "IFDLL/device_jobs.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/ui/wx_text.h"
#include "IFDLL/yarnstok_app.h"
#include "platform/ui/help.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {
constexpr int kPasscodeEdit = 1000;
constexpr int kPrompt = 1017;
constexpr int kHelpButton = 1018;
} // namespace

CPasscodeDlg::CPasscodeDlg(bool panel_lock, wxWindow* parent)
    : CL10NDialog(103, parent), panel_lock_(panel_lock) {}

bool CPasscodeDlg::OnInitDialog() {
    auto* edit = Control<wxTextCtrl>(this, kPasscodeEdit);
    auto* prompt = Control<wxStaticText>(this, kPrompt);
    auto* help = Control<wxButton>(this, kHelpButton);
    auto* ok = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
    if (!edit || !prompt || !help || !ok)
        return false;
    edit->SetMaxLength(4);
    edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    edit->SetValue(ToWx(passcode));
    prompt->SetLabel(ToWx(LoadLangString(PasscodePromptStringId(panel_lock_))));
    CYarnstokApp* app = CYarnstokApp::Get();
    if (app == nullptr || app->IsHelpPlaceholder())
        help->Disable();
    // Bound on the button itself, so OnOK runs before the dialog's own handling of wxID_OK and, as
    // it does not call Skip, a rejected text cannot close the window.
    ok->Bind(wxEVT_BUTTON, &CPasscodeDlg::OnOK, this);
    help->Bind(wxEVT_BUTTON, &CPasscodeDlg::OnHelp, this);
    edit->SetFocus();
    return true;
}

void CPasscodeDlg::OnOK(wxCommandEvent&) {
    auto* edit = Control<wxTextCtrl>(this, kPasscodeEdit);
    const std::u16string text = FromWx(edit->GetValue());
    // A short text such as "12" gets past both limits set on the control, so the length is tested
    // here.
    if (!PasscodeTextAccepted(text)) {
        LangMessageBox(kPasscodeLengthStringId, kv::ui::MB_OK);
        return;
    }
    passcode = text;
    EndModal(wxID_OK);
}

void CPasscodeDlg::OnHelp(wxCommandEvent&) {
    if (CYarnstokApp* app = CYarnstokApp::Get())
        app->WinHelp(kHelpContext, kv::ui::HELP_CONTEXT);
}

} // namespace yarnstok
