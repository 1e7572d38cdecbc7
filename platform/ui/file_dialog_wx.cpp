/*
 * Shows a file request as a modal wxFileDialog and returns the picked path as UTF-8. The filter is
 * first trimmed to wx's form, and the default extension is added once the dialog has closed.
 */
#include "platform/ui/file_dialog_wx.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

namespace kv::ui {

std::string WxWildcardOfFilter(const std::string& filter) {
    std::string out = filter;
    // The loop drops however many bars end the text; an empty filter stays empty.
    while (!out.empty() && out.back() == '|')
        out.pop_back();
    return out;
}

bool WxFileBackend::Choose(const FileRequest& r, std::string& chosen) {
    long style = r.save ? wxFD_SAVE : wxFD_OPEN;
    // Each flag counts for its own kind of dialog only, since wx defines the overwrite prompt for
    // saving and the must-exist check for opening.
    if (r.save && (r.flags & OFN_OVERWRITEPROMPT))
        style |= wxFD_OVERWRITE_PROMPT;
    if (!r.save && (r.flags & OFN_FILEMUSTEXIST))
        style |= wxFD_FILE_MUST_EXIST;
    wxFileDialog dialog(static_cast<wxWindow*>(r.owner), wxFileSelectorPromptStr, wxEmptyString,
                        wxString::FromUTF8(r.initial_name),
                        wxString::FromUTF8(WxWildcardOfFilter(r.filter)), style);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxFileName name(dialog.GetPath());
    // A name typed without an extension gets the default one, as the
    // common dialog adds it.
    if (!r.default_extension.empty() && !name.HasExt())
        name.SetExt(wxString::FromUTF8(r.default_extension));
    const wxScopedCharBuffer path = name.GetFullPath().utf8_str();
    // An empty path counts as a cancel and leaves chosen untouched.
    if (path.length() == 0)
        return false;
    chosen.assign(path.data(), path.length());
    return true;
}

void InstallWxFileBackend() {
    SetGuiFileBackend(std::make_unique<WxFileBackend>());
}

} // namespace kv::ui
