// CDlgCtrlEdit: the edit of the name, subject and body fields. After every
// change of its text, SetValue included, it sends the command event
// wxEVT_CTRLEDIT_CHANGE (id 32869) to its parent, which keeps its caption
// in step with the name. Dialogs put it in their template's placeholder.
#pragma once

#include <wx/textctrl.h>

inline constexpr int kCtrlEditChangeId = 32869; // WM_APP + 101
wxDECLARE_EVENT(wxEVT_CTRLEDIT_CHANGE, wxCommandEvent);

class CDlgCtrlEdit : public wxTextCtrl {
public:
    CDlgCtrlEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                 long style = 0);

private:
    void OnText(wxCommandEvent& e);
};
