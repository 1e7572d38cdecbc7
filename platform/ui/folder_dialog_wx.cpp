#include "platform/ui/folder_dialog_wx.h"

#include <wx/dirdlg.h>

namespace kv::ui {

bool WxFolderBackend::Browse(const FolderRequest& request, std::string& chosen) {
    // A start folder that does not exist leaves the chooser at its default place.
    wxDirDialog dialog(static_cast<wxWindow*>(request.owner), wxString::FromUTF8(request.title),
                       wxString::FromUTF8(request.initial_folder),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxScopedCharBuffer path = dialog.GetPath().utf8_str();
    if (path.length() == 0)
        return false;
    chosen.assign(path.data(), path.length());
    return true;
}

void InstallWxFolderBackend() {
    SetGuiFolderBackend(std::make_unique<WxFolderBackend>());
}

} // namespace kv::ui
