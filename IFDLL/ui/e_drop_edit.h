// EDropEdit: the file edit of the import wizard; a file dropped on it puts
// its path (at most 259 units) into the edit.
#pragma once

#include <wx/dnd.h>
#include <wx/textctrl.h>

namespace yarnstok {

class EDropEdit : public wxTextCtrl {
public:
    static constexpr size_t kMaxPath = 259;
    EDropEdit(wxWindow* parent, wxWindowID id);
    // What a drop does: the first file's path becomes the text.
    void TakeDroppedFiles(const wxArrayString& files);
};

} // namespace yarnstok
