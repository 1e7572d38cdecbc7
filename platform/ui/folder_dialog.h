// The shell's folder browser behind one interface, like the prompts of
// prompt.h:
//   scripted  KV_PROMPT_SCRIPT names a script: each browse takes the next
//             unused "folder <path>" line ("folder CANCEL" cancels; no line
//             left cancels too) and is logged as
//             "folder\t<path or CANCEL>\t<title>\t<initial folder>";
//   wx        wxDirDialog (folder_dialog_wx.h, library kv_ui_wx), installed by
//             GUI programs; its GTK chooser offers only real folders;
//   none      otherwise the browse is cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kv::ui {

// Browse flags with the shell's numbers.
inline constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr uint32_t BIF_NEWDIALOGSTYLE = 0x0040;

struct FolderRequest {
    std::string title;          // UTF-8
    std::string initial_folder; // where the browser starts; a missing folder is no error
    uint32_t flags = 0;
    void* owner = nullptr; // the parent window (a wxWindow*), or null
};

class FolderBackend {
public:
    virtual ~FolderBackend() = default;
    // True with the chosen folder's path; false when the user cancelled.
    virtual bool Browse(const FolderRequest& request, std::string& chosen) = 0;
};

// Browses through the back end chosen as described above.
bool BrowseForFolder(const FolderRequest& request, std::string& chosen);

// The GUI back end; null removes it. Returns the previous one.
std::unique_ptr<FolderBackend> SetGuiFolderBackend(std::unique_ptr<FolderBackend> backend);

} // namespace kv::ui
