// The common dialogs that choose a file to save or to open, behind one
// interface like the folder browser of folder_dialog.h:
//   scripted  KV_PROMPT_SCRIPT names a script: each save dialog takes the next
//             unused "file save <path>" line and each open dialog the next
//             "file open <path>" line ("CANCEL" cancels; no line left cancels
//             too); every dialog is logged as
//             "file\t<save|open>\t<path or CANCEL>\t<default extension>\t<filter>";
//   wx        wxFileDialog (file_dialog_wx.h, library kv_ui_wx), installed by
//             GUI programs;
//   none      otherwise the dialog is cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kv::ui {

// Flags of the file dialogs, with the common dialogs' numbers.
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr uint32_t OFN_ENABLESIZING = 0x00800000;

struct FileRequest {
    bool save = false;             // a save dialog; else an open dialog
    std::string default_extension; // without its dot, added to a name typed without one
    // The framework's filter: "Name (*.a)|*.a|All Files (*.*)|*.*||", UTF-8.
    std::string filter;
    std::string initial_name; // the file name the dialog starts with
    uint32_t flags = 0;
    void* owner = nullptr; // the parent window (a wxWindow*), or null
};

class FileBackend {
public:
    virtual ~FileBackend() = default;
    // True with the chosen file's path; false when the user cancelled.
    virtual bool Choose(const FileRequest& request, std::string& chosen) = 0;
};

// Asks through the back end chosen as described above.
bool ChooseFile(const FileRequest& request, std::string& chosen);

// The GUI back end; null removes it. Returns the previous one.
std::unique_ptr<FileBackend> SetGuiFileBackend(std::unique_ptr<FileBackend> backend);

} // namespace kv::ui
