/*
 * Lets a folder dropped on a text control become its text: the drop target set in the constructor
 * passes the dropped paths to TakeDrop, which writes the first.
 */
#include "AddressBook/ui/dialogs/drag_edit.h"

#include <wx/filename.h>

CDragEdit::CDragEdit(wxWindow* parent, wxWindowID id, const wxString& value, long style)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, style) {
    // The window takes ownership of the target, so nothing here deletes it.
    SetDropTarget(new CDropTarget(*this));
}

bool CDragEdit::TakeDrop(const wxArrayString& files) {
    if (!IsEditable() || !IsEnabled() || files.empty())
        return false;
    wxFileName name(files[0]);
    name.MakeAbsolute();
    wxString path = name.GetFullPath();
    // A folder comes with its separator; the field holds folders without.
    while (path.size() > 1 && path.EndsWith("/"))
        path.RemoveLast();
    SetValue(path);
    return true;
}
