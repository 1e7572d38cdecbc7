/*
 * Shows three settings as check boxes and keeps the choice in members for the caller to read.
 * DoModal loads the template, fills the boxes and runs the dialog; only OK copies the boxes back,
 * so after Cancel the members still hold the constructor's values.
 */
#include "Launcher/setting_dlg.h"

#include <wx/checkbox.h>

#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "platform/ui/lang_template_wx.h"

using namespace launcher;

// The base class's default constructor creates no window; parent_ is kept until LoadDialog does.
CSettingDlg::CSettingDlg(wxWindow* parent, uint32_t startup, uint32_t launcher_state,
                         uint32_t show_sys_tray)
    : parent_(parent), startup_(startup), launcher_state_(launcher_state),
      show_sys_tray_(show_sys_tray) {}

void CSettingDlg::DoDataExchange(bool save) {
    const std::pair<int, uint32_t*> boxes[] = {{IDC_STARTUP, &startup_},
                                               {IDC_LAUNCHER_STATE, &launcher_state_},
                                               {IDC_SHOW_SYS_TRAY, &show_sys_tray_}};
    // Any number but 0 ticks its box, so a 5 comes back as 1 after OK. A missing control leaves
    // its member unchanged.
    for (const auto& [id, value] : boxes) {
        auto* box = kv::ui::Control<wxCheckBox>(this, id);
        if (box == nullptr)
            continue;
        if (save)
            *value = box->GetValue() ? 1 : 0;
        else
            box->SetValue(*value != 0);
    }
}

int CSettingDlg::DoModal() {
    const CLauncherResources& r = CLauncherResources::Get();
    const kv::ui::CLangResources* module = r.DialogModule(IDD_SETTINGS);
    if (module == nullptr)
        return -1;
    template_ = kv::ui::LoadLangTemplate(IDD_SETTINGS, r.language(), *module);
    if (!template_ || !template_->LoadDialog(this, parent_, kv::ui::TemplateName(IDD_SETTINGS)))
        return -1;
    SetAffirmativeId(IDC_OK);
    SetEscapeId(IDC_CANCEL);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            DoDataExchange(true);
            EndModal(IDC_OK);
        },
        IDC_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(IDC_CANCEL); }, IDC_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(IDC_CANCEL); });
    // The controls exist only once the template is loaded, so they are filled here.
    DoDataExchange(false);
    CentreOnParent();
    const int result = ShowModal();
    // Every result other than OK counts as Cancel.
    return result == IDC_OK ? IDC_OK : IDC_CANCEL;
}
