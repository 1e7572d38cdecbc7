// CSettingDlg: dialog 187, "Launcher Settings", with the three switches.
#pragma once

#include <wx/dialog.h>
#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <memory>

class CSettingDlg : public wxDialog {
public:
    CSettingDlg(wxWindow* parent, uint32_t startup, uint32_t launcher_state,
                uint32_t show_sys_tray);

    // Runs the dialog; 1 (OK) or 2 (Cancel), -1 when there is no template.
    int DoModal();

    // The switches as the check boxes left them (0 or 1) after OK.
    uint32_t startup() const { return startup_; }
    uint32_t launcher_state() const { return launcher_state_; }
    uint32_t show_sys_tray() const { return show_sys_tray_; }

private:
    void DoDataExchange(bool save);

    wxWindow* parent_;
    std::unique_ptr<wxXmlResource> template_;
    uint32_t startup_, launcher_state_, show_sys_tray_;
};
