// CPasscodeDlg (template 103): asks for the device's four-digit passcode.
// The edit control takes digits only, hidden, at most four; OK wants
// exactly four (else message 52 and the dialog stays); Help opens context
// 100004 and is disabled while the help path is the placeholder "DMY".
#pragma once

#include <string>

#include "IFDLL/ui/l10n_dialog.h"

namespace yarnstok {

class CPasscodeDlg : public CL10NDialog {
public:
    static constexpr int kHelpContext = 100004;
    explicit CPasscodeDlg(bool panel_lock, wxWindow* parent = nullptr);

    std::u16string passcode; // filled when DoModal gives wxID_OK

protected:
    bool OnInitDialog() override;

private:
    void OnOK(wxCommandEvent& e);
    void OnHelp(wxCommandEvent& e);
    bool panel_lock_;
};

} // namespace yarnstok
