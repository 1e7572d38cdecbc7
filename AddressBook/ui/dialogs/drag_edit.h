// CDragEdit: the edit of the wizard's folder fields. A folder dropped on it
// from the desktop becomes its text, as if typed, unless it is read-only.
#pragma once

#include <wx/dnd.h>
#include <wx/textctrl.h>

class CDragEdit : public wxTextCtrl {
public:
    CDragEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(), long style = 0);
    // What a drop does: the first item's full path becomes the text (its
    // change handling runs); false, and nothing changed, when read-only or
    // nothing was dropped.
    bool TakeDrop(const wxArrayString& files);

private:
    class CDropTarget : public wxFileDropTarget {
    public:
        explicit CDropTarget(CDragEdit& edit) : m_Edit(edit) {}
        bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
            return m_Edit.TakeDrop(files);
        }

    private:
        CDragEdit& m_Edit;
    };
};
