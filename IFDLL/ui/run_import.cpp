#include "IFDLL/ui/run_import.h"

#include <wx/app.h>

#include "IFDLL/dump_log.h"
#include "IFDLL/ui/addr_pick_dialog.h"
#include "IFDLL/ui/import_wizard.h"
#include "platform/ui/prompt_wx.h"

namespace yarnstok {

uint32_t RunImport(int32_t source, const std::u16string& path, int32_t target_mask,
                   CAbifData& container, int32_t options) {
    if (wxTheApp == nullptr) {
        DumpLog().Error(CDumpLog::kImport, "Import: no user interface\n");
        return ABIF_ERR_FAILED;
    }
    // The library's own copy of the prompts has no back end of the program's:
    // without one the wizard's warnings would go to the console unseen.
    if (wxTheApp->IsGUI()) {
        kv::ui::InstallWxPromptBackendIfNone();
    }
    CScopedAddrPick pick;
    uint32_t result = ABIF_ERR_CANCELLED;
    {
        wxWindow* owner = wxTheApp->GetTopWindow();
        CImportWizard* wizard = nullptr;
        try {
            wizard = new CImportWizard(owner, source, path, target_mask, options, container);
        } catch (const CResourceException& e) {
            DumpLog().Error(CDumpLog::kImport, "Import: %s\n", e.what());
            return ABIF_ERR_FAILED;
        }
        wizard->DoModal();
        result = wizard->result_code;
        if (result == 0) {
            container.RemoveAll();
            container.AppendAll(wizard->result);
        }
        wizard->Destroy();
    }
    return result;
}

} // namespace yarnstok
