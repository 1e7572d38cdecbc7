// The wxWidgets back end of the folder browser (library kv_ui_wx):
// wxDirDialog, whose GTK chooser lists only real folders, so every choice has
// a file-system path.
#pragma once

#include "platform/ui/folder_dialog.h"

namespace kv::ui {

class WxFolderBackend : public FolderBackend {
public:
    // Call on the user-interface thread.
    bool Browse(const FolderRequest& request, std::string& chosen) override;
};

// Installs WxFolderBackend as the GUI back end; call once wx is initialised.
void InstallWxFolderBackend();

} // namespace kv::ui
