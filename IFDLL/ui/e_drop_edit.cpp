/*
 * Passes files dropped on the edit to TakeDroppedFiles, which replaces the whole text with the
 * first path and ignores the others.
 */
#include "IFDLL/ui/e_drop_edit.h"

#include "IFDLL/ui/wx_text.h"

namespace yarnstok {

namespace {

class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(EDropEdit* edit) : edit_(edit) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        edit_->TakeDroppedFiles(files);
        return true;
    }

private:
    EDropEdit* edit_;
};

} // namespace

EDropEdit::EDropEdit(wxWindow* parent, wxWindowID id) : wxTextCtrl(parent, id) {
    // The window takes ownership of its drop target, so the target's plain pointer back to the
    // edit needs no release.
    SetDropTarget(new FileDrop(this));
}

void EDropEdit::TakeDroppedFiles(const wxArrayString& files) {
    if (files.empty())
        return;
    std::u16string path = FromWx(files[0]);
    if (path.size() > kMaxPath)
        path.resize(kMaxPath);
    SetValue(ToWx(path));
}

} // namespace yarnstok
