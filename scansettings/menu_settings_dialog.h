// Palimbe's one dialog: the scan settings that the push-scan program uses at
// the next button press. Modeless dialog 129 from the program's XRC resource;
// controls keep their numeric ids. It edits one MenuSettings record in place
// and writes it to the key store only on OK.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "common/locale/locale.h"
#include "common/settings/menu_settings.h"
#include "platform/twain/twain_window.h"
#include "scansettings/dialog_layout.h"
#include "scansettings/help_file.h"

// Control ids of dialog 129.
enum : int {
    IDC_SCAN_FROM_LABEL = 1000,
    IDC_SCAN_FROM = 1001,
    IDC_IMAGE_TYPE_LABEL = 1002,
    IDC_IMAGE_TYPE = 1003,
    IDC_RESOLUTION_LABEL = 1004,
    IDC_RESOLUTION = 1005,
    IDC_PAPER_LABEL = 1006,
    IDC_PAPER = 1007,
    IDC_FOLDER_LABEL = 1008,
    IDC_FOLDER = 1009,
    IDC_OPEN_APPLICATION = 1010,
    IDC_OK = 1,
    IDC_CANCEL = 2,
    IDC_BROWSE = 3,
    IDC_HELP = 4,
    IDC_DEFAULTS = 5,
};

class CMenuSettingsDialog : public wxDialog {
public:
    // on_close receives the exit code when the dialog ends (1 saved, 2
    // cancelled or closed). The dialog is not made yet: call Create.
    CMenuSettingsDialog(LocaleProgram program, std::function<void(int)> on_close);
    ~CMenuSettingsDialog() override;

    // Loads dialog 129 from the XRC resource already loaded into
    // wxXmlResource; false when it is missing or incomplete.
    bool Create();

    // Prepares the dialog before it is shown: settings, texts, driver check,
    // lists, help, layout.
    void OnInitDialog();

    void SetDefaults(MenuSettings& record);
    void LoadSettings(MenuSettings& record);
    // 1 when every value was written; 0 after message 4003.
    int SaveSettings(MenuSettings& record);
    void FillControls();
    void CloseDialog(int code);
    int ShowMessage(uint32_t text_id, uint32_t icon);

    // Brings the dialog to the front (a second start asked for it).
    void RaiseDialog();

    MenuSettings& Settings() { return settings_; }
    const CHelpFile* HelpFile() const { return helpFile_.get(); }
    // The control rectangles (pixels) and client size as they are now.
    DialogLayout CurrentLayout() const;

private:
    void OnOK();
    void OnBrowse();
    void OnHelp();
    void OnDefaults();
    void OnScanSourceChanged();
    void OnImageTypeChanged();
    void OnFolderText();
    void HideScanSourceRow();
    void FocusFolder();
    std::string FolderText() const;
    std::string Text(uint32_t id) const;
    template <class T> T* Ctrl(int id) const;

    LocaleProgram program_;
    MenuSettingsNames names_;
    std::function<void(int)> onClose_;
    MenuSettings settings_{};
    std::unique_ptr<CHelpFile> helpFile_;
    kv::twain::QueueWindow twainWindow_;
    std::string lastFolderText_;
    bool closed_ = false;
};

// Where the program's XRC resource is: res/palimbe.xrc beside the program,
// else <prefix>/share/kelovekar/palimbe/palimbe.xrc for a program in
// <prefix>/bin; "" when neither exists.
std::string PalimbeResourcePath(const std::string& module_path);
