#include "IFDLL/ui/device_ui.h"

#include <wx/app.h>

#include "IFDLL/ui/passcode_dlg.h"
#include "IFDLL/ui/progress_dlg.h"
#include "platform/ui/prompt.h"
#include "platform/ui/prompt_wx.h"

namespace yarnstok {

namespace {

// The host's wx application: the dialogs run on its user-interface thread.
class CWxDeviceUi : public CDeviceUi {
public:
    int RunJob(DeviceJobFunction job, DeviceJobParam& param, bool visible) override {
        wxWindow* owner = wxTheApp->GetTopWindow();
        auto* dlg = new CProgressDlg(job, &param, visible, owner);
        const int rc = dlg->DoModal();
        dlg->Destroy();
        return rc == wxID_OK ? kv::ui::IDOK : rc == wxID_CANCEL ? kv::ui::IDCANCEL : rc;
    }
    std::optional<std::u16string> AskPasscode(bool panel_lock) override {
        if (kv::ui::PromptScriptActive())
            return headless_.AskPasscode(panel_lock);
        CPasscodeDlg* dlg = new CPasscodeDlg(panel_lock, wxTheApp->GetTopWindow());
        const int rc = dlg->DoModal();
        std::optional<std::u16string> text;
        if (rc == wxID_OK)
            text = dlg->passcode;
        dlg->Destroy();
        return text;
    }

private:
    CHeadlessDeviceUi headless_;
};

} // namespace

CDeviceUi& DeviceUi() {
    static CHeadlessDeviceUi headless;
    static CWxDeviceUi wx;
    if (wxTheApp != nullptr && wxTheApp->IsGUI()) {
        // The library's own copy of the prompts has no back end of the
        // program's: without one its boxes (the overwrite question, "Enter a
        // 4-digit number.") would go to the console and take their default.
        kv::ui::InstallWxPromptBackendIfNone();
        return wx;
    }
    return headless;
}

} // namespace yarnstok
