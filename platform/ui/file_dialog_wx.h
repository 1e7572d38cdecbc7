// The wxWidgets back end of the file dialogs (library kv_ui_wx): wxFileDialog
// with the framework's filter turned into wx's wildcard list.
#pragma once

#include <string>

#include "platform/ui/file_dialog.h"

namespace kv::ui {

class WxFileBackend : public FileBackend {
public:
    // Call on the user-interface thread.
    bool Choose(const FileRequest& request, std::string& chosen) override;
};

// "Name (*.a)|*.a|All Files (*.*)|*.*||" as wx's "Name (*.a)|*.a|All Files (*.*)|*.*":
// the empty pairs that end the framework's form are dropped.
std::string WxWildcardOfFilter(const std::string& filter);

// Installs WxFileBackend as the GUI back end; call once wx is initialised.
void InstallWxFileBackend();

} // namespace kv::ui
